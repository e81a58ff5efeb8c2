#include "card/Uid.h"

#include "card/HexText.h"

namespace kavrel::card {

std::optional<Uid> Uid::FromHex(const QByteArray &digits)
{
    if (!IsHexDigits(digits, 8) && !IsHexDigits(digits, 14))
        return std::nullopt;
    return Uid(QByteArray::fromHex(digits));
}

} // namespace kavrel::card
