#include "reader/WriteGuards.h"

#include "card/AccessConditions.h"
#include "card/CardGeometry.h"
#include "card/CardImage.h"
#include "card/HexText.h"

#include <algorithm>
#include <array>

using kavrel::card::AccessByteCount;
using kavrel::card::AccessBytesConsistent;
using kavrel::card::AccessConditionSet;
using kavrel::card::Block;
using kavrel::card::BlockDigits;
using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::DecodeAccessBytes;
using kavrel::card::HexDigitsFault;
using kavrel::card::IsHexDigits;
using kavrel::card::IsTrailer;
using kavrel::card::Key;
using kavrel::card::KeyATrailerAccess;
using kavrel::card::KeyDigits;
using kavrel::card::KeySize;
using kavrel::card::MaxRunSectors;
using kavrel::card::PermanentLocks;
using kavrel::card::PermanentLocksOf;
using kavrel::card::Permission;
using kavrel::card::PermissionWords;
using kavrel::card::SmallSectorCount;
using kavrel::card::TrailerAccess;
using kavrel::card::TrailerBlockRights;
using kavrel::card::TrailerGroup;
using kavrel::card::TrailerRights;
using kavrel::card::UidCheckByte;
using kavrel::card::UidCheckByteMatches;
using kavrel::result::Check;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::reader {

namespace {

// "let only key B write key A and the access bits", from the trailer table.
QString trailerWritersText(int trailerCondition)
{
    const TrailerRights rights = TrailerBlockRights(trailerCondition);
    if (rights.writeKeyA == Permission::Never && rights.writeAccessBits == Permission::Never)
        return QStringLiteral("let no key write key A or the access bits");
    if (rights.writeKeyA == rights.writeAccessBits)
        return QStringLiteral("let %1 write key A and the access bits")
            .arg(PermissionText(rights.writeKeyA, PermissionWords::Prose));
    return QStringLiteral("let %1 write key A and %2 write the access bits")
        .arg(PermissionText(rights.writeKeyA, PermissionWords::Prose),
             PermissionText(rights.writeAccessBits, PermissionWords::Prose));
}

} // namespace

Result<Key> ParseKey(const QByteArray &digits, KeyRole role, GuardVoice voice)
{
    if (const std::optional<Key> key = Key::FromHex(digits))
        return *key;
    if (voice == GuardVoice::Window)
        return Refused(role == KeyRole::Key ? QStringLiteral("Key must be 12 hexadecimal digits!")
                                            : QStringLiteral("New key must be 12 hexadecimal digits!"));
    return Refused(QStringLiteral("%1: %2; a key is 12 hexadecimal digits")
                       .arg(role == KeyRole::Key ? QStringLiteral("key") : QStringLiteral("new key"),
                            HexDigitsFault(digits, KeyDigits)));
}

Check CheckTrailerAccess(const QByteArray &accessDigits, const WritePolicy &policy)
{
    const QString bytes = QString::fromLatin1(accessDigits);
    if (!AccessBytesConsistent(accessDigits)) {
        if (policy.voice == GuardVoice::Window)
            return Refused("Access bits [ " + bytes + " ] would lock the sector!");
        return Refused(QStringLiteral("access bytes %1 are inconsistent: they disagree with their inverted copies, "
                                      "and the card would block the sector for good")
                           .arg(bytes));
    }
    if (policy.allowPermanent)
        return {};
    const AccessConditionSet conditions = DecodeAccessBytes(QByteArray::fromHex(accessDigits));
    const PermanentLocks locks = PermanentLocksOf(conditions);
    const TrailerAccess keyA = KeyATrailerAccess(conditions[TrailerGroup]);
    if (!locks.any() && keyA.writeKeyA && keyA.writeAccessBytes)
        return {};
    const QString outcome = locks.any() ? locks.describe().join(QStringLiteral("; "))
                                        : QStringLiteral("this tool authenticates with key A only, so the sector's "
                                                         "trailer could never be changed again by it");
    return Refused(QStringLiteral("access bytes %1 %2; %3; use --allow-permanent")
                       .arg(bytes, trailerWritersText(conditions[TrailerGroup]), outcome));
}

Check CheckBlock0(const Block &block0)
{
    const QByteArray bytes = block0.bytes();
    if (UidCheckByteMatches(bytes))
        return {};
    const auto hex = [](char byte) { return QString::fromLatin1(QByteArray(1, byte).toHex().toUpper()); };
    return Refused(
        QStringLiteral("block 0's check byte (byte 4) is %1, not %2, the XOR of the UID %3; a wrong one makes the "
                       "card unreadable for good")
            .arg(hex(bytes.at(CardImage::UidSize)), hex(UidCheckByte(bytes.left(CardImage::UidSize))),
                 QString::fromLatin1(block0.hex().left(2 * CardImage::UidSize))));
}

Result<Block> ParseBlockData(int block, const QByteArray &digits, const WritePolicy &policy)
{
    const std::optional<Block> data = Block::FromHex(digits);
    if (!data) {
        if (policy.voice == GuardVoice::Window)
            return Refused(QStringLiteral("Data must be 32 hexadecimal digits!"));
        // A trailer's data holds its keys: none of its digits are shown.
        return Refused(
            QStringLiteral("data: %1; a block is 32 hexadecimal digits").arg(HexDigitsFault(digits, BlockDigits)));
    }
    if (block == 0) {
        switch (policy.block0) {
        case WritePolicy::Block0::Refused:
            return Refused(
                QStringLiteral("block 0 holds the UID and the maker's bytes; it is written only with --block0"));
        case WritePolicy::Block0::CheckByteChecked:
            if (const Check checkByte = CheckBlock0(*data); !checkByte.ok())
                return checkByte.failure();
            return *data;
        case WritePolicy::Block0::Unchecked:
            return *data;
        }
    }
    // Bytes 6-8 of a trailer are its access bytes.
    if (IsTrailer(block))
        if (const Check access = CheckTrailerAccess(data->hex().mid(KeyDigits, 2 * AccessByteCount), policy);
            !access.ok())
            return access.failure();
    return *data;
}

Result<Block> ParseTrailer(const Key &newKey, const QByteArray &tail, const WritePolicy &policy)
{
    if (!IsHexDigits(tail, TrailerTailDigits))
        return Refused(QStringLiteral("trailer tail: %1; a trailer tail is 20 hexadecimal digits")
                           .arg(HexDigitsFault(tail, TrailerTailDigits)));
    if (const Check access = CheckTrailerAccess(tail.left(2 * AccessByteCount), policy); !access.ok())
        return access.failure();
    std::array<char, BlockSize> trailer{};
    const QByteArray tailBytes = QByteArray::fromHex(tail);
    std::copy(newKey.array().cbegin(), newKey.array().cend(), trailer.begin());
    std::copy(tailBytes.cbegin(), tailBytes.cend(), trailer.begin() + KeySize);
    return Block(trailer);
}

Check CheckSectorRun(int firstSector, int count)
{
    if (count < 1 || count > MaxRunSectors)
        return Refused(QStringLiteral("a sector run holds 1 to %1 sectors, not %2").arg(MaxRunSectors).arg(count));
    if (firstSector < 0 || firstSector + count > SmallSectorCount)
        return Refused(QStringLiteral("a sector run must lie within sectors 0-%1 (sectors of four blocks)")
                           .arg(SmallSectorCount - 1));
    return {};
}

} // namespace kavrel::reader
