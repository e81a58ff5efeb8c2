#include "issuing/CardCheck.h"

#include "card/CardGeometry.h"
#include "card/FactoryCard.h"

using kavrel::card::BlockAddress;
using kavrel::card::BlockCount;
using kavrel::card::BlocksInSector;
using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::FactoryCard;
using kavrel::card::SectorCount;
using kavrel::card::TrailerBlock;

namespace kavrel::issuing {

namespace {

// Every byte of the block that both know is the same.
bool sameWhereKnown(const CardImage &held, const CardImage &other, int block)
{
    const QByteArray heldBytes = held.block(block);
    const QByteArray otherBytes = other.block(block);
    for (int position = 0; position < BlockSize; ++position)
        if (held.known(block, position) && other.known(block, position)
            && heldBytes.at(position) != otherBytes.at(position))
            return false;
    return true;
}

} // namespace

std::optional<ForeignBlock> FirstForeignBlock(const CardImage &held, const CardImage &issued)
{
    // Block 0 is left out, so the factory card's UID does not matter.
    const CardImage factory = FactoryCard(QByteArray(CardImage::UidSize, '\0'));
    for (int sector = 0; sector < SectorCount; ++sector) {
        if (!held.keyA(sector))
            return ForeignBlock{TrailerBlock(sector), true, {}, {}};
        for (int b = 0; b < BlocksInSector(sector); ++b) {
            const int block = BlockAddress(sector, b);
            if (block != 0 && !sameWhereKnown(held, factory, block) && !sameWhereKnown(held, issued, block))
                return ForeignBlock{block, false, held.block(block), held.unknownPositions(block)};
        }
    }
    return std::nullopt;
}

QList<int> DifferingBlocks(const CardImage &held, const CardImage &issued)
{
    QList<int> differing;
    for (int block = 1; block < BlockCount; ++block) {
        const QByteArray heldBytes = held.block(block);
        const QByteArray issuedBytes = issued.block(block);
        for (int position = 0; position < BlockSize; ++position) {
            if (issued.known(block, position)
                && (!held.known(block, position) || heldBytes.at(position) != issuedBytes.at(position))) {
                differing.append(block);
                break;
            }
        }
    }
    return differing;
}

} // namespace kavrel::issuing
