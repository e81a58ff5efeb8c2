#include "card/DumpFormat.h"

#include <QFileInfo>

namespace kavrel::card {

std::optional<DumpFormat> DumpFormatOfPath(const QString &path)
{
    // What a stopped dump left beside its file is in that file's format.
    const QString name = QFileInfo(path).fileName();
    const QString partial = QStringLiteral(".partial");
    if (name.endsWith(partial, Qt::CaseInsensitive) && name.size() > partial.size())
        return DumpFormatOfPath(name.chopped(partial.size()));
    return DumpFormatNamed(QFileInfo(path).suffix());
}

std::optional<DumpFormat> DumpFormatNamed(const QString &name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("mct"))
        return DumpFormat::Mct;
    if (lower == QLatin1String("json"))
        return DumpFormat::Json;
    if (lower == QLatin1String("bin") || lower == QLatin1String("mfd"))
        return DumpFormat::Binary;
    if (lower == QLatin1String("eml"))
        return DumpFormat::Eml;
    return std::nullopt;
}

QStringList DumpFormatNames()
{
    return {QStringLiteral("mct"), QStringLiteral("json"), QStringLiteral("bin"), QStringLiteral("mfd"),
            QStringLiteral("eml")};
}

bool KeepsUnknownBytes(DumpFormat format)
{
    return format == DumpFormat::Mct || format == DumpFormat::Json;
}

} // namespace kavrel::card
