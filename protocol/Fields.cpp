#include "Fields.h"

QByteArray AddressText(int number)
{
    return QByteArray::number(number, 16).toUpper().rightJustified(2, '0');
}

bool IsHexDigits(const QByteArray &text, int digits)
{
    if (text.size() != digits)
        return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex)
            return false;
    }
    return true;
}
