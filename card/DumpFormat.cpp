#include "card/DumpFormat.h"

#include "card/Namespace.h"

#include <QFileInfo>

namespace kavrel::card {

std::optional<DumpFormat> DumpFormatOfPath(const QString &path)
{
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
