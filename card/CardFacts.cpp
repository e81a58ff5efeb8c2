#include "card/CardFacts.h"

namespace kavrel::card {

namespace {

constexpr int ManufacturerOffset = CardImage::UidSize + 1;

QList<bool> knownMarks(const CardImage &image, int block, int from, int count)
{
    QList<bool> marks;
    for (int position = from; position < from + count; ++position)
        marks.append(image.known(block, position));
    return marks;
}

std::optional<ValueBlock> valueOf(const CardImage &image, int block)
{
    if (block == 0 || IsTrailer(block) || !image.blockKnown(block))
        return std::nullopt;
    const ValueBlockDecoding decoded = DecodeValueBlock(image.block(block));
    return decoded.valid ? std::optional(decoded.block) : std::nullopt;
}

SectorFacts describeSector(const CardImage &image, int sector)
{
    SectorFacts facts;
    facts.sector = sector;
    facts.keyA = image.keyA(sector);
    facts.keyB = image.keyB(sector);
    facts.accessBytes = image.accessBytes(sector);
    const int trailer = TrailerBlock(sector);
    if (image.known(trailer, CardImage::GeneralPurposeOffset))
        facts.generalPurposeByte = std::uint8_t(image.block(trailer)[CardImage::GeneralPurposeOffset]);
    std::optional<AccessConditionSet> conditions;
    if (facts.accessBytes) {
        facts.accessConsistent = TrailerAccessBytesConsistent(image.block(trailer));
        if (facts.accessConsistent)
            conditions = DecodeAccessBytes(*facts.accessBytes);
    }
    if (conditions) {
        facts.permanent = PermanentLocksOf(*conditions).describe();
        facts.keyBIsData = KeyBReadable((*conditions)[TrailerGroup]);
    }
    const int count = BlocksInSector(sector);
    for (int b = 0; b < count; ++b) {
        BlockFacts block;
        block.block = BlockAddress(sector, b);
        block.bytes = image.block(block.block);
        block.known = knownMarks(image, block.block, 0, BlockSize);
        block.trailer = IsTrailer(block.block);
        if (conditions)
            block.condition = (*conditions)[AccessGroup(b, count)];
        block.value = valueOf(image, block.block);
        facts.blocks.append(block);
    }
    return facts;
}

Block0Facts describeBlock0(const CardImage &image)
{
    Block0Facts facts;
    const QByteArray block = image.block(0);
    bool uidKnown = true;
    for (int position = 0; position < CardImage::UidSize; ++position)
        uidKnown = uidKnown && image.known(0, position);
    if (uidKnown)
        facts.uid = block.left(CardImage::UidSize);
    if (image.known(0, CardImage::UidSize))
        facts.checkByte = std::uint8_t(block[CardImage::UidSize]);
    if (facts.uid && facts.checkByte)
        facts.checkByteCorrect = UidCheckByteMatches(block);
    facts.manufacturerData = block.mid(ManufacturerOffset);
    facts.manufacturerKnown = knownMarks(image, 0, ManufacturerOffset, BlockSize - ManufacturerOffset);
    return facts;
}

} // namespace

CardFacts DescribeCard(const CardImage &image)
{
    CardFacts facts;
    for (int sector = 0; sector < SectorCount; ++sector)
        facts.sectors.append(describeSector(image, sector));
    facts.block0 = describeBlock0(image);
    facts.directory = ReadApplicationDirectory(image);
    return facts;
}

} // namespace kavrel::card
