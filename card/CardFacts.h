#pragma once

#include "card/AccessConditions.h"
#include "card/ApplicationDirectory.h"
#include "card/CardImage.h"
#include "card/ValueBlock.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kavrel::card {

// What a dump viewer shows of a card image, worked out once so that every
// way of showing it tells the same: per sector the keys, the access bytes and
// who may do what with each block; block 0 decoded; value blocks; the
// application directory. Anything that rests on an unknown byte is unknown.

struct BlockFacts {
    int block = 0;     // absolute block number
    QByteArray bytes;  // 16 bytes, unknown ones 00
    QList<bool> known; // one per byte
    // The block's access condition 0-7; none when the access bytes are
    // unknown or inconsistent.
    std::optional<int> condition;
    // Only for a data block (not block 0) whose 16 bytes are known and whose
    // copies of value and address all agree.
    std::optional<ValueBlock> value;
    bool trailer = false;
};

struct SectorFacts {
    int sector = 0;
    std::optional<QByteArray> keyA;
    std::optional<QByteArray> keyB;
    std::optional<QByteArray> accessBytes;
    std::optional<std::uint8_t> generalPurposeByte;
    // Inconsistent access bytes make the card block the sector for good.
    bool accessConsistent = false;
    // What the access bits fix for good (PermanentLocks), one line each.
    QStringList permanent;
    // Key B is readable with key A, so it serves as data and cannot authenticate.
    bool keyBIsData = false;
    QList<BlockFacts> blocks;
};

struct Block0Facts {
    std::optional<QByteArray> uid; // none unless all four bytes are known
    std::optional<std::uint8_t> checkByte;
    // Whether the check byte is the XOR of the UID; none when either is unknown.
    std::optional<bool> checkByteCorrect;
    QByteArray manufacturerData; // bytes 5-15, unknown ones 00
    QList<bool> manufacturerKnown;
};

struct CardFacts {
    QList<SectorFacts> sectors;
    Block0Facts block0;
    ApplicationDirectory directory;
};

CardFacts DescribeCard(const CardImage &image);

} // namespace kavrel::card
