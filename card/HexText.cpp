#include "card/HexText.h"

namespace kavrel::card {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsHexDigits(const QByteArray &text, int digits)
{
    if (text.size() != digits)
        return false;
    for (char c : text)
        if (!IsHexDigit(c))
            return false;
    return true;
}

} // namespace kavrel::card
