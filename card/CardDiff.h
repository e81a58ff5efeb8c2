#pragma once

#include "CardImage.h"

#include <QList>

// Two card images compared sector by sector. A byte differs when both know
// it and the values differ, or when only one of them knows it; a byte that
// neither knows is no difference.

enum class ByteDifference {
    Value, // both known, different values
    OnlyFirstKnows, // known in the first image, unknown in the second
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

struct SectorDiff {
    int sector = 0;
    QList<BlockDiff> blocks;
};

struct CardDiff {
    QList<int> identicalSectors;
    QList<SectorDiff> differingSectors;
    bool identical() const { return differingSectors.isEmpty(); }
};

CardDiff CompareImages(const CardImage &first, const CardImage &second);
