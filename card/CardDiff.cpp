#include "card/CardDiff.h"

namespace kavrel::card {

namespace {

std::optional<ByteDifference> differenceAt(const CardImage &first, const CardImage &second, int block, int position)
{
    const bool firstKnows = first.known(block, position);
    const bool secondKnows = second.known(block, position);
    if (firstKnows && secondKnows)
        return first.block(block)[position] == second.block(block)[position] ? std::nullopt
                                                                             : std::optional(ByteDifference::Value);
    if (firstKnows)
        return ByteDifference::OnlyFirstKnows;
    if (secondKnows)
        return ByteDifference::OnlySecondKnows;
    return std::nullopt;
}

SectorKnowledge knowledgeOf(const CardImage &first, const CardImage &second, int sector)
{
    const bool firstKnows = first.sectorTouched(sector);
    const bool secondKnows = second.sectorTouched(sector);
    if (firstKnows == secondKnows)
        return SectorKnowledge::Both;
    return firstKnows ? SectorKnowledge::OnlyFirst : SectorKnowledge::OnlySecond;
}

} // namespace

CardDiff CompareImages(const CardImage &first, const CardImage &second)
{
    CardDiff diff;
    for (int sector = 0; sector < SectorCount; ++sector) {
        if (!first.sectorTouched(sector) && !second.sectorTouched(sector)) {
            diff.unknownInBoth.append(sector);
            continue;
        }
        SectorDiff sectorDiff{sector, knowledgeOf(first, second, sector), {}};
        for (int b = 0; b < BlocksInSector(sector); ++b) {
            BlockDiff blockDiff{BlockAddress(sector, b), {}};
            for (int position = 0; position < BlockSize; ++position) {
                if (const auto kind = differenceAt(first, second, blockDiff.block, position))
                    blockDiff.bytes.append({position, *kind});
            }
            if (!blockDiff.bytes.isEmpty())
                sectorDiff.blocks.append(blockDiff);
        }
        if (sectorDiff.blocks.isEmpty())
            diff.identicalSectors.append(sector);
        else
            diff.differingSectors.append(sectorDiff);
    }
    return diff;
}

} // namespace kavrel::card
