#include "card/BlockText.h"

#include "card/HexText.h"

namespace kavrel::card {

ParsedBlock ParseBlockText(const QByteArray &text, bool unknownAllowed)
{
    ParsedBlock parsed;
    if (text.size() != BlockDigits) {
        parsed.problem
            = QStringLiteral("a block is 32 hexadecimal digits, this line has %1 characters").arg(text.size());
        return parsed;
    }
    for (int i = 0; i < BlockDigits; ++i) {
        const char c = text[i];
        if (!IsHexDigit(c) && !(unknownAllowed && c == '-')) {
            parsed.problem = QStringLiteral("%1 at column %2 is not a hexadecimal digit%3")
                                 .arg(QuotedCharacter(c))
                                 .arg(i + 1)
                                 .arg(unknownAllowed ? QStringLiteral(" or \"-\"") : QString());
            return parsed;
        }
    }
    parsed.bytes = QByteArray(BlockSize, '\0');
    for (int position = 0; position < BlockSize; ++position) {
        const QByteArray digits = text.mid(2 * position, 2);
        const int unknownDigits = int(digits.count('-'));
        if (unknownDigits == 2) {
            parsed.unknownPositions.append(position);
        } else if (unknownDigits == 1) {
            parsed.problem = QStringLiteral("byte %1 (\"%2\") is half unknown; an unknown byte is \"--\"")
                                 .arg(position)
                                 .arg(QString::fromLatin1(digits));
            return parsed;
        } else {
            parsed.bytes[position] = QByteArray::fromHex(digits)[0];
        }
    }
    return parsed;
}

QByteArray BlockText(const CardImage &image, int block, bool markUnknown)
{
    const QByteArray bytes = image.block(block);
    QByteArray text;
    for (int position = 0; position < BlockSize; ++position) {
        if (markUnknown && !image.known(block, position))
            text += "--";
        else
            text += bytes.mid(position, 1).toHex().toUpper();
    }
    return text;
}

void StoreBlock(CardImage &image, int block, const ParsedBlock &parsed)
{
    image.setBlock(block, parsed.bytes);
    for (int position : parsed.unknownPositions)
        image.forget(block, position, 1);
}

QList<QByteArray> TextLines(const QByteArray &contents)
{
    // Some editors start a text file with a UTF-8 byte order mark.
    const QByteArray text = contents.startsWith("\xEF\xBB\xBF") ? contents.mid(3) : contents;
    QList<QByteArray> lines = text.split('\n');
    // A final line end does not start another line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

} // namespace kavrel::card
