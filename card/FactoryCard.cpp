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
    CardImage card;
    for (int block = 0; block < BlockCount; ++block)
        card.setBlock(block, QByteArray(BlockSize, '\0'));
    card.setBlock(0, FactoryBlock0(uid));
    for (int sector = 0; sector < SectorCount; ++sector)
        card.setBlock(TrailerBlock(sector), FactoryTrailer());
    return card;
}

} // namespace kavrel::card
