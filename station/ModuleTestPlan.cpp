#include "station/ModuleTestPlan.h"

#include "card/CardGeometry.h"

#include <algorithm>

using kavrel::card::BlockAddress;
using kavrel::card::BlocksInSector;
using kavrel::card::CardImage;
using kavrel::card::Key;

namespace kavrel::station {

Key ModuleTestPlan::sectorKey(int sector) const
{
    if (reference)
        if (const auto keyA = reference->keyA(sector))
            if (const auto referenceKey = Key::FromBytes(*keyA))
                return *referenceKey;
    return key;
}

KeySource ModuleTestPlan::sectorKeySource(int sector) const
{
    if (sectorKey(sector) != key)
        return KeySource::Reference;
    return keyGiven ? KeySource::Given : KeySource::Setting;
}

std::optional<QString> ModuleTestPlan::referenceUid() const
{
    if (!reference)
        return std::nullopt;
    for (int position = 0; position < CardImage::UidSize; ++position)
        if (!reference->known(0, position))
            return std::nullopt;
    return QString::fromLatin1(reference->block(0).left(CardImage::UidSize).toHex().toUpper());
}

bool ModuleTestPlan::compares(int block) const
{
    return !reference || reference->blockKnown(block);
}

bool ModuleTestPlan::readStepCompares() const
{
    const QList<int> blocks = ReadStepBlocks();
    return std::any_of(blocks.begin(), blocks.end(), [this](int block) { return compares(block); });
}

QList<int> DataBlocksOf(int sector)
{
    QList<int> blocks;
    for (int block = 0; block < BlocksInSector(sector) - 1; ++block)
        blocks.append(BlockAddress(sector, block));
    return blocks;
}

QList<int> ReadStepBlocks()
{
    QList<int> blocks;
    for (int sector = FirstReadSector; sector <= LastReadSector; ++sector)
        blocks += DataBlocksOf(sector);
    return blocks;
}

} // namespace kavrel::station
