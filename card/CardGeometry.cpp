#include "card/CardGeometry.h"

namespace kavrel::card {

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

int BlockInSector(int block)
{
    return block - BlockAddress(SectorOfBlock(block), 0);
}

int TrailerBlock(int sector)
{
    return BlockAddress(sector, BlocksInSector(sector) - 1);
}

bool IsTrailerBlock(int sector, int block)
{
    return block == BlocksInSector(sector) - 1;
}

bool IsTrailer(int block)
{
    return block == TrailerBlock(SectorOfBlock(block));
}

} // namespace kavrel::card
