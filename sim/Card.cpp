#include "sim/Card.h"

#include "card/AccessConditions.h"
#include "card/CardGeometry.h"
#include "card/FactoryCard.h"

using kavrel::card::AccessByteCount;
using kavrel::card::AccessGroup;
using kavrel::card::BlockAddress;
using kavrel::card::BlockInSector;
using kavrel::card::BlocksInSector;
using kavrel::card::CardImage;
using kavrel::card::DecodeAccessBytes;
using kavrel::card::FactoryCard;
using kavrel::card::KeyADataAccess;
using kavrel::card::KeyATrailerAccess;
using kavrel::card::KeySize;
using kavrel::card::SectorOfBlock;
using kavrel::card::TrailerAccess;
using kavrel::card::TrailerAccessBytesConsistent;
using kavrel::card::TrailerBlock;
using kavrel::card::TrailerGroup;

namespace kavrel::sim {

namespace {

int conditionOf(const QByteArray &trailer, int group)
{
    return DecodeAccessBytes(trailer.mid(CardImage::AccessOffset, AccessByteCount))[group];
}

QByteArray withKeyAZeroed(QByteArray trailer)
{
    trailer.replace(0, KeySize, QByteArray(KeySize, '\0'));
    return trailer;
}

} // namespace

Card::Card(const QByteArray &uid)
    : memory_(FactoryCard(uid))
{}

Card::Card(const CardImage &dump, const QByteArray &uid)
    : memory_(dump)
{
    memory_.fillUnknownFrom(FactoryCard(uid));
}

std::optional<Card> Card::FromImage(const QByteArray &image)
{
    const auto complete = CardImage::FromBytes(image);
    if (!complete)
        return std::nullopt;
    return Card(*complete);
}

QByteArray Card::trailerOf(int sector) const
{
    return block(TrailerBlock(sector));
}

bool Card::sectorLocked(int sector) const
{
    return !TrailerAccessBytesConsistent(trailerOf(sector));
}

Card::Outcome Card::authenticate(const QByteArray &keyA, int sector) const
{
    if (sectorLocked(sector))
        return Outcome::Locked;
    if (keyA != trailerOf(sector).left(KeySize))
        return Outcome::WrongKey;
    return Outcome::Done;
}

Card::Read Card::readBlock(const QByteArray &keyA, int blockNo) const
{
    const int sector = SectorOfBlock(blockNo);
    if (const Outcome outcome = authenticate(keyA, sector); outcome != Outcome::Done)
        return {outcome, {}};
    const QByteArray trailer = trailerOf(sector);
    const int group = AccessGroup(BlockInSector(blockNo), BlocksInSector(sector));
    if (group != TrailerGroup) {
        if (!KeyADataAccess(conditionOf(trailer, group)).read)
            return {Outcome::Denied, {}};
        return {Outcome::Done, block(blockNo)};
    }
    QByteArray shown = withKeyAZeroed(trailer);
    if (!KeyATrailerAccess(conditionOf(trailer, TrailerGroup)).readKeyB)
        shown.replace(CardImage::KeyBOffset, KeySize, QByteArray(KeySize, '\0'));
    return {Outcome::Done, shown};
}

Card::Read Card::readDataBlocks(const QByteArray &keyA, int sector, int count) const
{
    QByteArray bytes;
    for (int b = 0; b < count; ++b) {
        const Read one = readBlock(keyA, BlockAddress(sector, b));
        if (one.outcome != Outcome::Done)
            return {one.outcome, {}};
        bytes += one.bytes;
    }
    return {Outcome::Done, bytes};
}

Card::Write Card::writeBlock(const QByteArray &keyA, int blockNo, const QByteArray &bytes)
{
    const int sector = SectorOfBlock(blockNo);
    if (const Outcome outcome = authenticate(keyA, sector); outcome != Outcome::Done)
        return {outcome, {}, false};
    const QByteArray trailer = trailerOf(sector);
    const int group = AccessGroup(BlockInSector(blockNo), BlocksInSector(sector));
    if (group != TrailerGroup) {
        if (blockNo == 0 || !KeyADataAccess(conditionOf(trailer, group)).write)
            return {Outcome::Denied, {}, false};
        memory_.setBlock(blockNo, bytes);
        return {Outcome::Done, bytes, false};
    }
    // Only the parts that change need key A's right to write them; the
    // general-purpose byte goes with the access bytes.
    const TrailerAccess may = KeyATrailerAccess(conditionOf(trailer, TrailerGroup));
    const auto changes = [&](int offset, int size) { return bytes.mid(offset, size) != trailer.mid(offset, size); };
    constexpr int accessAndGpbSize = CardImage::KeyBOffset - CardImage::AccessOffset;
    if ((changes(0, KeySize) && !may.writeKeyA)
        || (changes(CardImage::AccessOffset, accessAndGpbSize) && !may.writeAccessBytes)
        || (changes(CardImage::KeyBOffset, KeySize) && !may.writeKeyB))
        return {Outcome::Denied, {}, false};
    memory_.setBlock(blockNo, bytes);
    return {Outcome::Done, withKeyAZeroed(bytes), sectorLocked(sector)};
}

} // namespace kavrel::sim
