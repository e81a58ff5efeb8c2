#include "sim/app/InputCommand.h"

#include "card/CardImage.h"
#include "card/HexText.h"

#include <QFile>

using kavrel::card::CardImage;
using kavrel::card::IsHexDigits;

namespace kavrel::sim {

namespace {

const char *const Usage = "\"in\", \"out\", \"card FILE\" or \"uid HEX\"";

InputCommand refused(const QString &why)
{
    return {InputCommand::Kind::Refused, {}, {}, why};
}

// What the operator typed, safe to print: control bytes and non-ASCII as \xNN.
QString printable(const QByteArray &bytes)
{
    QString text;
    for (char c : bytes)
        text += c >= 0x20 && c < 0x7F ? QString(QLatin1Char(c))
                                      : QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    return text;
}

} // namespace

InputCommand ParseInputLine(const QByteArray &line)
{
    const QByteArray text = line.trimmed();
    if (text.isEmpty())
        return {};
    qsizetype space = 0;
    while (space < text.size() && !QChar::isSpace(uchar(text.at(space))))
        ++space;
    const QByteArray word = text.left(space);
    const QByteArray rest = text.mid(space).trimmed();
    if ((word == "in" || word == "out") && rest.isEmpty())
        return {word == "in" ? InputCommand::Kind::In : InputCommand::Kind::Out, {}, {}, {}};
    if (word == "card") {
        if (rest.isEmpty())
            return refused(QStringLiteral("\"card\" needs a dump file: card FILE"));
        return {InputCommand::Kind::CardFile, QFile::decodeName(rest), {}, {}};
    }
    if (word == "uid") {
        if (!IsHexDigits(rest, 2 * CardImage::UidSize))
            return refused(QStringLiteral("uid \"%1\": a UID is 4 bytes, 8 hexadecimal digits, e.g. uid 1A2B3C4D; "
                                          "the card in the field stays")
                               .arg(printable(rest)));
        return {InputCommand::Kind::Uid, {}, QByteArray::fromHex(rest), {}};
    }
    return refused(QStringLiteral("unknown input \"%1\": %2").arg(printable(text), QLatin1String(Usage)));
}

} // namespace kavrel::sim
