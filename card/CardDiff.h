#pragma once

#include "card/CardImage.h"

#include <QList>

namespace kavrel::card {

// Two card images compared sector by sector. A byte differs when both know
// it and the values differ, or when only one of them knows it; a byte that
// neither knows is no difference.

enum class ByteDifference {
    Value,           // both known, different values
    OnlyFirstKnows,  // known in the first image, unknown in the second
    OnlySecondKnows, // unknown in the first image, known in the second
};

struct DifferingByte {
    int position = 0; // 0-15 within the block
    ByteDifference kind = ByteDifference::Value;
};

struct BlockDiff {
    int block = 0; // absolute block number
    QList<DifferingByte> bytes;
};

// Which images know any byte of a sector.
enum class SectorKnowledge { Both, OnlyFirst, OnlySecond };

struct SectorDiff {
    int sector = 0;
    // A sector only one image knows differs as a whole; its blocks are still listed.
    SectorKnowledge knowledge = SectorKnowledge::Both;
    QList<BlockDiff> blocks;
};

struct CardDiff {
    // Sectors both images know, byte for byte the same.
    QList<int> identicalSectors;
    // Sectors neither image knows a byte of: no difference, nor the same.
    QList<int> unknownInBoth;
    QList<SectorDiff> differingSectors;
    bool identical() const { return differingSectors.isEmpty(); }
};

CardDiff CompareImages(const CardImage &first, const CardImage &second);

} // namespace kavrel::card
