#include "Card.h"

#include "AccessConditions.h"
#include "CardGeometry.h"

namespace {

constexpr int KeySize = 6;
constexpr int AccessOffset = 6;
constexpr int AccessAndGpbSize = 4;
constexpr int KeyBOffset = 10;

// Type bytes after the UID's check byte: SAK 18 and ATQA 02 00 mark a 4K card.
constexpr char CardTypeBytes[] = {0x18, 0x02, 0x00};

QByteArray freshTrailer()
{
    return QByteArray::fromHex("FFFFFFFFFFFF" "FF0780" "69" "FFFFFFFFFFFF");
}

std::uint8_t at(const QByteArray &bytes, int offset)
{
    return static_cast<std::uint8_t>(bytes[offset]);
}

int conditionOf(const QByteArray &trailer, int group)
{
    return AccessCondition(at(trailer, AccessOffset + 1), at(trailer, AccessOffset + 2), group);
}

int blockInSector(int block)
{
    return block - BlockAddress(SectorOfBlock(block), 0);
}

QByteArray withKeyAZeroed(QByteArray trailer)
{
    trailer.replace(0, KeySize, QByteArray(KeySize, '\0'));
    return trailer;
}

} // namespace

Card::Card(const QByteArray &uid)
{
    memory_ = QByteArray(ImageSize, '\0');
    QByteArray first = uid.left(UidSize);
    char check = 0;
    for (char byte : first)
        check ^= byte;
    first += check;
    first += QByteArray(CardTypeBytes, sizeof CardTypeBytes);
    memory_.replace(0, int(first.size()), first);
    for (int sector = 0; sector < SectorCount; ++sector)
        memory_.replace(TrailerBlock(sector) * BlockSize, BlockSize, freshTrailer());
}

std::optional<Card> Card::FromImage(const QByteArray &image)
{
    if (image.size() != ImageSize)
        return std::nullopt;
    Card card;
    card.memory_ = image;
    return card;
}

QByteArray Card::block(int block) const
{
    return memory_.mid(block * BlockSize, BlockSize);
}

QByteArray Card::trailerOf(int sector) const
{
    return block(TrailerBlock(sector));
}

bool Card::sectorLocked(int sector) const
{
    const QByteArray trailer = trailerOf(sector);
    return !AccessBytesConsistent(at(trailer, AccessOffset), at(trailer, AccessOffset + 1),
                                  at(trailer, AccessOffset + 2));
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
    const int group = AccessGroup(blockInSector(blockNo), BlocksInSector(sector));
    if (group != TrailerGroup) {
        if (!KeyADataAccess(conditionOf(trailer, group)).read)
            return {Outcome::Denied, {}};
        return {Outcome::Done, block(blockNo)};
    }
    QByteArray shown = withKeyAZeroed(trailer);
    if (!KeyATrailerAccess(conditionOf(trailer, TrailerGroup)).readKeyB)
        shown.replace(KeyBOffset, KeySize, QByteArray(KeySize, '\0'));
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
    const int group = AccessGroup(blockInSector(blockNo), BlocksInSector(sector));
    if (group != TrailerGroup) {
        if (blockNo == 0 || !KeyADataAccess(conditionOf(trailer, group)).write)
            return {Outcome::Denied, {}, false};
        memory_.replace(blockNo * BlockSize, BlockSize, bytes);
        return {Outcome::Done, bytes, false};
    }
    // Only the parts that change need key A's right to write them.
    const TrailerAccess may = KeyATrailerAccess(conditionOf(trailer, TrailerGroup));
    const auto changes = [&](int offset, int size) { return bytes.mid(offset, size) != trailer.mid(offset, size); };
    if ((changes(0, KeySize) && !may.writeKeyA) || (changes(AccessOffset, AccessAndGpbSize) && !may.writeAccessBytes)
        || (changes(KeyBOffset, KeySize) && !may.writeKeyB))
        return {Outcome::Denied, {}, false};
    memory_.replace(blockNo * BlockSize, BlockSize, bytes);
    return {Outcome::Done, withKeyAZeroed(bytes), sectorLocked(sector)};
}
