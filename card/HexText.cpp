#include "card/HexText.h"

#include "result/PrintableText.h"

#include <algorithm>

using kavrel::result::PrintableBytes;

namespace kavrel::card {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsHexDigits(const QByteArray &text, int digits)
{
    return text.size() == digits && std::all_of(text.cbegin(), text.cend(), IsHexDigit);
}

QString QuotedCharacter(char c)
{
    return QLatin1Char('"') + PrintableBytes(QByteArray(1, c)) + QLatin1Char('"');
}

std::optional<HexDigitsFault> FindHexDigitsFault(const QByteArray &text, int digits, int firstColumn)
{
    if (IsHexDigits(text, digits))
        return std::nullopt;
    HexDigitsFault fault{int(text.size()), std::nullopt, 0};
    if (const auto other = std::find_if_not(text.cbegin(), text.cend(), IsHexDigit); other != text.cend()) {
        fault.character = *other;
        fault.column = firstColumn + int(other - text.cbegin());
    }
    return fault;
}

QString HexDigitsFaultText(const HexDigitsFault &fault)
{
    if (fault.character)
        return QStringLiteral("%1 at column %2 is not a hexadecimal digit")
            .arg(QuotedCharacter(*fault.character))
            .arg(fault.column);
    return QStringLiteral("%1 digits").arg(fault.length);
}

} // namespace kavrel::card
