#include "reader/WriteGuards.h"

#include "card/AccessConditions.h"
#include "card/CardGeometry.h"
#include "card/CardImage.h"
#include "card/HexText.h"

#include <algorithm>
#include <array>

using kavrel::card::AccessBytesConsistent;
using kavrel::card::AccessConditionSet;
using kavrel::card::Block;
using kavrel::card::BlockDigits;
using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::DecodeAccessBytes;
using kavrel::card::FindHexDigitsFault;
using kavrel::card::FixedBytes;
using kavrel::card::HexDigitsFault;
using kavrel::card::IsTrailer;
using kavrel::card::Key;
using kavrel::card::KeyATrailerAccess;
using kavrel::card::KeyDigits;
using kavrel::card::KeySize;
using kavrel::card::MaxRunSectors;
using kavrel::card::PermanentLocks;
using kavrel::card::PermanentLocksOf;
using kavrel::card::SmallSectorCount;
using kavrel::card::TrailerAccess;
using kavrel::card::TrailerBlockRights;
using kavrel::card::TrailerGroup;
using kavrel::card::TrailerRights;
using kavrel::card::UidCheckByte;
using kavrel::card::UidCheckByteMatches;

namespace kavrel::reader {

namespace {

// The last ten bytes of a trailer: access bytes, general-purpose byte, key B.
using TrailerTail = FixedBytes<BlockSize - KeySize>;

// The fault of a field that did not parse, which has one.
NotHexDigits notHexDigits(HexField field, const QByteArray &digits, int expected)
{
    return {field, FindHexDigitsFault(digits, expected).value_or(HexDigitsFault{})};
}

} // namespace

Guarded<Key> ParseKey(const QByteArray &digits, KeyRole role)
{
    if (const std::optional<Key> key = Key::FromHex(digits))
        return *key;
    return GuardRefusal(notHexDigits(role == KeyRole::Key ? HexField::Key : HexField::NewKey, digits, KeyDigits));
}

std::optional<GuardRefusal> CheckTrailerAccess(const AccessBytes &access, const WritePolicy &policy)
{
    const std::array<char, card::AccessByteCount> &bytes = access.array();
    if (!AccessBytesConsistent(std::uint8_t(bytes[0]), std::uint8_t(bytes[1]), std::uint8_t(bytes[2])))
        return AccessBytesInconsistent{access};
    if (policy.allowPermanent)
        return std::nullopt;
    const AccessConditionSet conditions = DecodeAccessBytes(access.bytes());
    const PermanentLocks locks = PermanentLocksOf(conditions);
    const TrailerAccess keyA = KeyATrailerAccess(conditions[TrailerGroup]);
    if (!locks.any() && keyA.writeKeyA && keyA.writeAccessBytes)
        return std::nullopt;
    const TrailerRights writers = TrailerBlockRights(conditions[TrailerGroup]);
    return AccessBytesPermanent{access, locks, writers.writeKeyA, writers.writeAccessBits};
}

std::optional<GuardRefusal> CheckBlock0(const Block &block0)
{
    const QByteArray bytes = block0.bytes();
    if (UidCheckByteMatches(bytes))
        return std::nullopt;
    return Block0CheckByteWrong{std::uint8_t(bytes.at(CardImage::UidSize)),
                                std::uint8_t(UidCheckByte(bytes.left(CardImage::UidSize))),
                                block0.slice<0, CardImage::UidSize>()};
}

Guarded<Block> ParseBlockData(int block, const QByteArray &digits, const WritePolicy &policy)
{
    const std::optional<Block> data = Block::FromHex(digits);
    if (!data)
        return GuardRefusal(notHexDigits(HexField::Data, digits, BlockDigits));
    if (block == 0) {
        switch (policy.block0) {
        case WritePolicy::Block0::Refused:
            return GuardRefusal(Block0Kept{});
        case WritePolicy::Block0::CheckByteChecked:
            if (const std::optional<GuardRefusal> checkByte = CheckBlock0(*data))
                return *checkByte;
            return *data;
        case WritePolicy::Block0::Unchecked:
            return *data;
        }
    }
    // Bytes 6-8 of a trailer are its access bytes.
    if (IsTrailer(block))
        if (const std::optional<GuardRefusal> access
            = CheckTrailerAccess(data->slice<CardImage::AccessOffset, card::AccessByteCount>(), policy))
            return *access;
    return *data;
}

Guarded<Block> ParseTrailer(const Key &newKey, const QByteArray &tail, const WritePolicy &policy)
{
    const std::optional<TrailerTail> tailBytes = TrailerTail::FromHex(tail);
    if (!tailBytes)
        return GuardRefusal(notHexDigits(HexField::TrailerTail, tail, TrailerTail::Digits));
    if (const std::optional<GuardRefusal> access
        = CheckTrailerAccess(tailBytes->slice<0, card::AccessByteCount>(), policy))
        return *access;
    std::array<char, BlockSize> trailer{};
    std::copy(newKey.array().cbegin(), newKey.array().cend(), trailer.begin());
    std::copy(tailBytes->array().cbegin(), tailBytes->array().cend(), trailer.begin() + KeySize);
    return Block(trailer);
}

std::optional<GuardRefusal> CheckSectorRun(int firstSector, int count)
{
    if (count < 1 || count > MaxRunSectors)
        return SectorRunSize{count};
    if (firstSector < 0 || firstSector + count > SmallSectorCount)
        return SectorRunOutside{firstSector, count};
    return std::nullopt;
}

} // namespace kavrel::reader
