#pragma once

#include "card/FixedBytes.h"
#include "reader/GuardRefusal.h"

#include <QByteArray>

#include <optional>

namespace kavrel::reader {

// Refusals made before anything is sent: the reader takes a body apart by
// position, so a short or non-hexadecimal key or data field shifts every field
// after it; a trailer whose access bytes disagree with their inverted copies
// locks its sector for good; a sector run reply holds at most ten sectors of
// three data blocks. Each refusal is a value (GuardRefusal.h) that the front
// end puts into its own words.

// What a program lets through.
struct WritePolicy {
    enum class Block0 {
        Refused,          // never written
        CheckByteChecked, // written when its check byte is the XOR of its UID
        Unchecked,        // sent as it is; the card decides
    };
    Block0 block0 = Block0::Refused;
    // Access bytes that fix something for good or keep key A from the
    // trailer pass; inconsistent ones never do (CheckTrailerAccess).
    bool allowPermanent = false;
};

// The tool: block 0 and permanent access bits only when the operator asks.
inline WritePolicy ToolWritePolicy(bool block0, bool allowPermanent)
{
    return {block0 ? WritePolicy::Block0::CheckByteChecked : WritePolicy::Block0::Refused, allowPermanent};
}
// The window writes whatever the card allows; only access bytes that would
// lock a sector are refused before anything is sent.
inline constexpr WritePolicy WindowWritePolicy{WritePolicy::Block0::Unchecked, true};

// Which key a field holds, for its refusal.
enum class KeyRole { Key, NewKey };

// The key as a value; refused unless it is 12 hexadecimal digits.
Guarded<card::Key> ParseKey(const QByteArray &digits, KeyRole role = KeyRole::Key);

// The access bytes of a trailer about to be written; none when they pass.
// Inconsistent ones are always refused. Unless the policy allows permanent
// ones, so are those that fix something for good or keep key A from writing
// key A and the access bits: the reader's commands authenticate with key A
// only.
std::optional<GuardRefusal> CheckTrailerAccess(const AccessBytes &access, const WritePolicy &policy);

// Block 0 with a check byte that is not the XOR of its UID makes the card
// unreadable for good; none when it matches.
std::optional<GuardRefusal> CheckBlock0(const card::Block &block0);

// The block's 32 hexadecimal digits as a value; block 0 and a trailer's
// access bytes as the policy says.
Guarded<card::Block> ParseBlockData(int block, const QByteArray &digits, const WritePolicy &policy);
// A trailer of the new key A and the last ten bytes of a trailer as 20
// hexadecimal digits (access bytes, general-purpose byte, key B).
Guarded<card::Block> ParseTrailer(const card::Key &newKey, const QByteArray &tail, const WritePolicy &policy);
// None when a sector run of count sectors from firstSector can be read.
std::optional<GuardRefusal> CheckSectorRun(int firstSector, int count);

} // namespace kavrel::reader
