#include "card/ValueBlock.h"

#include <QtEndian>

#include <array>

namespace kavrel::card {

namespace {

constexpr int ValueBlockSize = 16;
constexpr int ValueSize = 4;
constexpr int AddressOffset = 12;

QByteArray inverted(QByteArray bytes)
{
    for (char &byte : bytes)
        byte = char(~byte);
    return bytes;
}

} // namespace

Block EncodeValueBlock(const ValueBlock &block)
{
    std::array<char, BlockSize> bytes{};
    qToLittleEndian(block.value, bytes.data());
    for (int i = 0; i < ValueSize; ++i) {
        bytes[ValueSize + i] = char(~bytes[i]);
        bytes[2 * ValueSize + i] = bytes[i];
    }
    const char address = char(block.address);
    for (int i = AddressOffset; i < BlockSize; ++i)
        bytes[i] = (i - AddressOffset) % 2 == 0 ? address : char(~address);
    return Block(bytes);
}

ValueBlockDecoding DecodeValueBlock(const QByteArray &bytes)
{
    if (bytes.size() != ValueBlockSize)
        return {false, {}, QStringLiteral("a block is 16 bytes, not %1").arg(bytes.size())};
    const QByteArray value = bytes.left(ValueSize);
    if (bytes.mid(ValueSize, ValueSize) != inverted(value) || bytes.mid(2 * ValueSize, ValueSize) != value)
        return {false, {}, QStringLiteral("the three copies of the value disagree")};
    const char address = bytes[AddressOffset];
    if (bytes[AddressOffset + 1] != char(~address) || bytes[AddressOffset + 2] != address
        || bytes[AddressOffset + 3] != char(~address))
        return {false, {}, QStringLiteral("the four copies of the address disagree")};
    return {true, {qFromLittleEndian<std::int32_t>(value.constData()), std::uint8_t(address)}, {}};
}

} // namespace kavrel::card
