#pragma once

#include <QStringList>

// A MIFARE Classic 4K card as the lists address it: sectors 0-31 of 4 blocks,
// sectors 32-39 of 16, 256 blocks in all; each sector's last block is its
// trailer. Numbers in the lists are two decimal digits ("08" is 8).

// Sectors 0 to SmallSectorCount - 1 have 4 blocks each.
inline constexpr int SmallSectorCount = 32;

int BlocksInSector(int sector);
// Absolute block number of block b of sector s; the block must lie within
// its sector.
int BlockAddress(int sector, int block);
int TrailerBlock(int sector);
// The sector an absolute block number 0-255 lies in.
int SectorOfBlock(int block);
bool IsTrailerBlock(int sector, int block);

// The block list for a sector: "00" to "03", or "00" to "15".
QStringList BlockListItems(int sector);
// A list item's decimal value.
int ListNumber(const QString &item);
