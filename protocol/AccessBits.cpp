#include "AccessBits.h"

#include "Fields.h"

bool AccessBytesConsistent(std::uint8_t byte6, std::uint8_t byte7, std::uint8_t byte8)
{
    const auto low = [](std::uint8_t b) { return b & 0x0F; };
    const auto high = [](std::uint8_t b) { return b >> 4; };
    const auto inverted = [](int nibble) { return ~nibble & 0x0F; };
    return low(byte6) == inverted(high(byte7)) && high(byte6) == inverted(low(byte8))
        && low(byte7) == inverted(high(byte8));
}

bool AccessBytesConsistent(const QByteArray &sixHexDigits)
{
    if (!IsHexDigits(sixHexDigits, 6))
        return false;
    const QByteArray bytes = QByteArray::fromHex(sixHexDigits);
    return AccessBytesConsistent(std::uint8_t(bytes[0]), std::uint8_t(bytes[1]), std::uint8_t(bytes[2]));
}
