#include "Addressing.h"

namespace {

constexpr int SmallSectors = 32;

} // namespace

int BlocksInSector(int sector)
{
    return sector < SmallSectors ? 4 : 16;
}

int BlockAddress(int sector, int block)
{
    return sector < SmallSectors ? sector * 4 + block : sector * 16 + block - 384;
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
