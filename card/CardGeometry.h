#pragma once

namespace kavrel::card {

// A MIFARE Classic 4K card: 40 sectors, 256 blocks of 16 bytes. Sectors 0-31
// have 4 blocks, sectors 32-39 have 16; each sector's last block is its
// trailer (key A, access bytes, general-purpose byte, key B).

inline constexpr int SectorCount = 40;
inline constexpr int BlockCount = 256;
inline constexpr int BlockSize = 16;
inline constexpr int ImageSize = BlockCount * BlockSize;
// Sectors 0 to SmallSectorCount - 1 have 4 blocks each.
inline constexpr int SmallSectorCount = 32;
inline constexpr int KeySize = 6;
// The reader reads the three data blocks of up to this many sectors of 4
// blocks in one go.
inline constexpr int MaxRunSectors = 10;

int BlocksInSector(int sector);
// Absolute block number of block b of sector s; the block must lie within
// its sector.
int BlockAddress(int sector, int block);
int TrailerBlock(int sector);
// The sector an absolute block number 0-255 lies in.
int SectorOfBlock(int block);
// The number within its sector of an absolute block number 0-255.
int BlockInSector(int block);
bool IsTrailerBlock(int sector, int block);
// The same question for an absolute block number 0-255.
bool IsTrailer(int block);

} // namespace kavrel::card
