#include "Addressing.h"

int BlocksInSector(int sector)
{
    return sector < SmallSectorCount ? 4 : 16;
}

int BlockAddress(int sector, int block)
{
    return sector < SmallSectorCount ? sector * 4 + block : sector * 16 + block - 384;
}

int SectorOfBlock(int block)
{
    const int smallSectorBlocks = SmallSectorCount * 4;
    return block < smallSectorBlocks ? block / 4 : SmallSectorCount + (block - smallSectorBlocks) / 16;
}

int TrailerBlock(int sector)
{
    return BlockAddress(sector, BlocksInSector(sector) - 1);
}

bool IsTrailerBlock(int sector, int block)
{
    return block == BlocksInSector(sector) - 1;
}

QStringList BlockListItems(int sector)
{
    QStringList items;
    for (int block = 0; block < BlocksInSector(sector); ++block)
        items.append(QStringLiteral("%1").arg(block, 2, 10, QLatin1Char('0')));
    return items;
}

int ListNumber(const QString &item)
{
    return item.toInt();
}
