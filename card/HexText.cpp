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

QString HexDigitsFault(const QByteArray &text, int digits, int firstColumn)
{
    if (IsHexDigits(text, digits))
        return {};
    const auto other = std::find_if_not(text.cbegin(), text.cend(), IsHexDigit);
    if (other != text.cend())
        return QStringLiteral("%1 at column %2 is not a hexadecimal digit")
            .arg(QuotedCharacter(*other))
            .arg(firstColumn + (other - text.cbegin()));
    return QStringLiteral("%1 digits").arg(text.size());
}

} // namespace kavrel::card
