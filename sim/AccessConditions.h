#pragma once

#include <cstdint>

// MIFARE Classic access conditions as they apply to key A. A trailer's access
// bytes 6-8 hold three bits C1 C2 C3 for each of four block groups: groups 0-2
// are the data blocks, group 3 the trailer itself.

inline constexpr int TrailerGroup = 3;

// The bits C1 C2 C3 of one group as the number C1*4 + C2*2 + C3, taken from the
// plain copies in bytes 7 and 8 (byte 6 holds inverted copies only).
int AccessCondition(std::uint8_t byte7, std::uint8_t byte8, int group);

// The group of block b of a sector of blocksInSector blocks: in a sector of 16
// blocks, data blocks 0-4, 5-9 and 10-14 share groups 0, 1 and 2.
int AccessGroup(int blockInSector, int blocksInSector);

struct DataAccess {
    bool read = false;
    bool write = false;
};

// What key A may do with a data block under a condition.
DataAccess KeyADataAccess(int condition);

// What key A may do with the parts of a trailer under a condition. Key A itself
// is never readable; the general-purpose byte goes with the access bytes.
struct TrailerAccess {
    bool writeKeyA = false;
    bool writeAccessBytes = false;
    bool readKeyB = false;
    bool writeKeyB = false;
};

TrailerAccess KeyATrailerAccess(int condition);
