#pragma once

#include "card/HexText.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <optional>

namespace kavrel::card {

// A value of exactly Size bytes: a key (6) or a block (16). Made once at the
// edge, from a field's or a file's hexadecimal digits or from bytes, and
// turned back into digits only where a command body or a line needs them.
template<int Size>
class FixedBytes {
public:
    static constexpr int Digits = 2 * Size;

    // All zeros.
    FixedBytes() = default;
    explicit FixedBytes(const std::array<char, Size> &bytes)
        : bytes_(bytes)
    {}

    // Exactly Digits hexadecimal digits, either case; none otherwise.
    static std::optional<FixedBytes> FromHex(const QByteArray &digits)
    {
        if (!IsHexDigits(digits, Digits))
            return std::nullopt;
        return FromBytes(QByteArray::fromHex(digits));
    }
    // Exactly Size bytes; none otherwise.
    static std::optional<FixedBytes> FromBytes(const QByteArray &bytes)
    {
        if (bytes.size() != Size)
            return std::nullopt;
        FixedBytes value;
        std::copy(bytes.cbegin(), bytes.cend(), value.bytes_.begin());
        return value;
    }

    QByteArray bytes() const { return QByteArray(bytes_.data(), Size); }
    const std::array<char, Size> &array() const { return bytes_; }
    // Part bytes from Offset on, as a value of their own: key A of a trailer.
    template<int Offset, int Part>
    requires(Offset >= 0 && Part > 0 && Offset + Part <= Size) FixedBytes<Part> slice()
    const
    {
        std::array<char, Part> part{};
        std::copy_n(bytes_.cbegin() + Offset, Part, part.begin());
        return FixedBytes<Part>(part);
    }
    // Upper-case digits, as a command body carries them.
    QByteArray hex() const { return bytes().toHex().toUpper(); }

    bool operator==(const FixedBytes &) const = default;

private:
    std::array<char, Size> bytes_{};
};

using Key = FixedBytes<KeySize>;
using Block = FixedBytes<BlockSize>;

} // namespace kavrel::card
