#pragma once

#include "card/FixedBytes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kavrel::card {

// A value block: a signed 32-bit value stored three times (plain, inverted,
// plain, least significant byte first) and a one-byte address stored four
// times (plain, inverted, plain, inverted). Value 1234567 at address 17 is
// 87D612007829EDFF87D6120011EE11EE.
struct ValueBlock {
    std::int32_t value = 0;
    std::uint8_t address = 0;
};

Block EncodeValueBlock(const ValueBlock &block);

struct ValueBlockDecoding {
    bool valid = false;
    ValueBlock block;
    QString problem; // why the bytes are not a value block, when not valid
};
// Any 16 bytes; says why when they are not a value block.
ValueBlockDecoding DecodeValueBlock(const QByteArray &bytes);

} // namespace kavrel::card
