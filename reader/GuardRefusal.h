#pragma once

#include "card/AccessConditions.h"
#include "card/CardImage.h"
#include "card/FixedBytes.h"
#include "card/HexText.h"
#include "result/Result.h"

#include <cstdint>
#include <utility>
#include <variant>

namespace kavrel::reader {

// Why a guard said no before anything was sent, with what a front end needs
// to say it in its own words.

using AccessBytes = card::FixedBytes<card::AccessByteCount>;

// The field of a request that a digit fault is in.
enum class HexField { Key, NewKey, Data, TrailerTail };

// A field that is not exactly its hexadecimal digits: the reader takes a body
// apart by position, so it would shift every field after it.
struct NotHexDigits {
    HexField field = HexField::Key;
    card::HexDigitsFault fault;

    bool operator==(const NotHexDigits &) const = default;
};

// Block 0 holds the UID and the maker's bytes, and the write policy keeps it.
struct Block0Kept {
    bool operator==(const Block0Kept &) const = default;
};

// Block 0 whose check byte (byte 4) is not the XOR of its UID: the card would
// be unreadable for good.
struct Block0CheckByteWrong {
    std::uint8_t found = 0;
    std::uint8_t expected = 0;
    card::FixedBytes<card::CardImage::UidSize> uid;

    bool operator==(const Block0CheckByteWrong &) const = default;
};

// Access bytes that disagree with their inverted copies: the card would block
// the sector for good.
struct AccessBytesInconsistent {
    AccessBytes bytes;

    bool operator==(const AccessBytesInconsistent &) const = default;
};

// Consistent access bytes that fix something for good (locks), or else leave
// key A unable to write key A and the access bits; the writers are the keys
// that may write them.
struct AccessBytesPermanent {
    AccessBytes bytes;
    card::PermanentLocks locks;
    card::Permission keyAWriters = card::Permission::Never;
    card::Permission accessBitsWriters = card::Permission::Never;

    bool operator==(const AccessBytesPermanent &) const = default;
};

// A sector run of no sector or of more than a reply holds.
struct SectorRunSize {
    int count = 0;

    bool operator==(const SectorRunSize &) const = default;
};

// A sector run that reaches past the sectors of four blocks.
struct SectorRunOutside {
    int first = 0;
    int count = 0;

    bool operator==(const SectorRunOutside &) const = default;
};

using GuardRefusal = std::variant<NotHexDigits, Block0Kept, Block0CheckByteWrong, AccessBytesInconsistent,
                                  AccessBytesPermanent, SectorRunSize, SectorRunOutside>;

// A value the guards let through, or their refusal.
template<typename T>
class [[nodiscard]] Guarded {
public:
    Guarded(T value)
        : state_(std::move(value))
    {}
    Guarded(GuardRefusal refusal)
        : state_(std::move(refusal))
    {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    // Only when ok().
    const T &value() const { return std::get<T>(state_); }
    // Only when not ok().
    const GuardRefusal &refusal() const { return std::get<GuardRefusal>(state_); }
    // The value, or the refusal as an input refused in a front end's words.
    template<typename Words>
    result::Result<T> orRefused(Words words) const
    {
        if (ok())
            return value();
        return result::Refused(words(refusal()));
    }

private:
    std::variant<T, GuardRefusal> state_;
};

} // namespace kavrel::reader
