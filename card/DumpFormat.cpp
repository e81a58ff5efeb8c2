#include "card/DumpFormat.h"

#include "card/BlockText.h"
#include "card/CardGeometry.h"
#include "card/LoadError.h"

#include <QFileInfo>

#include <algorithm>

using kavrel::result::Result;

namespace kavrel::card {

namespace {

// No text dump holds control bytes but line ends and tabs; a raw dump holds
// them on every card (zeros, the access byte 07 of the transport trailer).
bool isText(const QByteArray &contents)
{
    return std::all_of(contents.begin(), contents.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x20 && byte != 0x7F) || c == '\n' || c == '\r' || c == '\t';
    });
}

// The first line that is not blank, nor a comment where the format has them
// (.mct), as the format's reader finds it.
QByteArray firstLine(const QByteArray &contents, bool skipComments)
{
    for (const QByteArray &line : TextLines(contents)) {
        const QByteArray text = line.trimmed();
        if (!text.isEmpty() && !(skipComments && text.startsWith('#')))
            return text;
    }
    return {};
}

} // namespace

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

Result<DumpFormat> DumpFormatOfContents(const QByteArray &contents, const QString &name)
{
    if (contents.trimmed().isEmpty())
        return LoadFailure(name, 0,
                           contents.isEmpty() ? QStringLiteral("it is empty: no dump came")
                                              : QStringLiteral("it holds only blank lines: no dump came"));
    if (!isText(contents))
        return DumpFormat::Binary;
    if (firstLine(contents, true).startsWith("+Sector:"))
        return DumpFormat::Mct;
    if (firstLine(contents, false).startsWith('{'))
        return DumpFormat::Json;
    if (ParseBlockText(firstLine(contents, false), false).problem.isEmpty())
        return DumpFormat::Eml;
    // A card whose every byte happens to be printable.
    if (contents.size() == ImageSize)
        return DumpFormat::Binary;
    const qsizetype lines = TextLines(contents.trimmed()).size();
    return LoadFailure(name, 0,
                       QStringLiteral("%1 of text in none of the dump formats: the first is neither \"+Sector: N\" "
                                      "(.mct) nor 32 hexadecimal digits (.eml), and the text does not begin with "
                                      "\"{\" (.json)")
                           .arg(lines == 1 ? QStringLiteral("a line") : QStringLiteral("%1 lines").arg(lines)));
}

bool KeepsUnknownBytes(DumpFormat format)
{
    return format == DumpFormat::Mct || format == DumpFormat::Json;
}

} // namespace kavrel::card
