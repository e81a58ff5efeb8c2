#pragma once

#include "reader/GuardRefusal.h"

#include <variant>

namespace kavrel::reader {

// Why the restore plan leaves a block out, with what a front end needs to say
// it in its own words.

// Block 0 and the trailers are written only when the operator asks.
struct NotAskedFor {
    enum class What { Block0, Trailers };
    What what = What::Block0;

    bool operator==(const NotAskedFor &) const = default;
};

// The file does not know what the block would need.
struct UnknownInFile {
    enum class What {
        Bytes,                    // of a data block
        KeyA,                     // of a trailer
        AccessBytes,              // of a trailer
        KeyBOrGeneralPurposeByte, // of a trailer
    };
    What what = What::Bytes;

    bool operator==(const UnknownInFile &) const = default;
};

// Key B of a file that cannot mark unknown bytes (.bin, .mfd, .eml), under
// access bytes that keep key A from reading it: the card showed zeros in its
// place, and the file holds them as if they were the key.
struct KeyBMayBePlaceholder {
    AccessBytes access;

    bool operator==(const KeyBMayBePlaceholder &) const = default;
};

// Or the write guards' refusal (block 0's check byte, the access bytes).
using RestoreSkip = std::variant<NotAskedFor, UnknownInFile, GuardRefusal, KeyBMayBePlaceholder>;

// A skip that guards the card rather than one that was not asked for or that
// the file could not fill.
inline bool GuardsCard(const RestoreSkip &skip)
{
    return std::holds_alternative<GuardRefusal>(skip) || std::holds_alternative<KeyBMayBePlaceholder>(skip);
}

} // namespace kavrel::reader
