#include "AccessConditions.h"

#include <array>

int AccessCondition(std::uint8_t byte7, std::uint8_t byte8, int group)
{
    const int c1 = (byte7 >> (4 + group)) & 1;
    const int c2 = (byte8 >> group) & 1;
    const int c3 = (byte8 >> (4 + group)) & 1;
    return c1 << 2 | c2 << 1 | c3;
}

int AccessGroup(int blockInSector, int blocksInSector)
{
    if (blockInSector == blocksInSector - 1)
        return TrailerGroup;
    return blocksInSector == 4 ? blockInSector : blockInSector / 5;
}

DataAccess KeyADataAccess(int condition)
{
    // Indexed by C1 C2 C3: 000 transport, 010 read-only, 100 and 110 written
    // with key B only, 001 value block, 011 and 101 key B only, 111 never.
    static constexpr std::array<DataAccess, 8> table{{
        {true, true},   // 000
        {true, false},  // 001
        {true, false},  // 010
        {false, false}, // 011
        {true, false},  // 100
        {false, false}, // 101
        {true, false},  // 110
        {false, false}, // 111
    }};
    return table[condition & 7];
}

TrailerAccess KeyATrailerAccess(int condition)
{
    // Indexed by C1 C2 C3; 001 is the transport condition, where key A may
    // rewrite the whole trailer.
    static constexpr std::array<TrailerAccess, 8> table{{
        {true, false, true, true},    // 000
        {true, true, true, true},     // 001
        {false, false, true, false},  // 010
        {false, false, false, false}, // 011
        {false, false, false, false}, // 100
        {false, false, false, false}, // 101
        {false, false, false, false}, // 110
        {false, false, false, false}, // 111
    }};
    return table[condition & 7];
}
