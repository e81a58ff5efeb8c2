#include "card/FactoryCard.h"

namespace kavrel::card {

namespace {

// SAK and ATQA of a 4K card.
constexpr char CardTypeBytes[] = {0x18, 0x02, 0x00};

} // namespace

QByteArray FactoryBlock0(const QByteArray &uid)
{
    QByteArray block = uid.left(CardImage::UidSize);
    block += UidCheckByte(block);
    block += QByteArray(CardTypeBytes, sizeof CardTypeBytes);
    block += QByteArray(BlockSize - block.size(), '\0');
    return block;
}

QByteArray FactoryTrailer()
{
    return QByteArray::fromHex("FFFFFFFFFFFF"
                               "FF0780"
                               "69"
                               "FFFFFFFFFFFF");
}

CardImage FactoryCard(const QByteArray &uid)
{
    QByteArray bytes(ImageSize, '\0');
    bytes.replace(0, BlockSize, FactoryBlock0(uid));
    for (int sector = 0; sector < SectorCount; ++sector)
        bytes.replace(TrailerBlock(sector) * BlockSize, BlockSize, FactoryTrailer());
    return *CardImage::FromBytes(bytes);
}

} // namespace kavrel::card
