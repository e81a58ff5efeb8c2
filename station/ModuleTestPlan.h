#pragma once

#include "card/CardImage.h"
#include "card/FixedBytes.h"
#include "selftest/Limits.h"

#include <QList>
#include <QString>

#include <optional>

namespace kavrel::station {

// Where the key of a sector the module test reads and writes comes from.
enum class KeySource {
    Reference, // the reference card's dump holds the sector's key A
    Given,     // the operator gave it for this test
    Setting,   // the station's default key
};

// What the module test knows before it talks to the unit: the limits, the
// reference card that lies on the reader (when there is one) and the key for
// sectors whose key A the reference does not hold.
struct ModuleTestPlan {
    selftest::Limits limits;
    std::optional<card::CardImage> reference;
    QString referenceFile; // as the operator named it
    card::Key key;
    bool keyGiven = false; // the operator gave key for this test (KeySource::Given)

    // The reference's key A of the sector when it holds it, else key.
    card::Key sectorKey(int sector) const;
    KeySource sectorKeySource(int sector) const;
    // Block 0's first four bytes as 8 upper-case digits, when the reference knows them.
    std::optional<QString> referenceUid() const;
    // The data block is to be read: every one without a reference, the
    // blocks the reference knows with one.
    bool compares(int block) const;
    // The read step has a block to compare: a reference that knows none of
    // ReadStepBlocks() would pass any unit's read step without a look.
    bool readStepCompares() const;
};

// The sectors the read step reads: their data blocks by H60, the first
// sector by N60, a run from it by O60.
inline constexpr int FirstReadSector = 1;
inline constexpr int LastReadSector = 3;

// The data blocks of a sector, in order.
QList<int> DataBlocksOf(int sector);

// The data blocks of sectors 1-3, which the read step reads with each of
// H60, N60 and O60 (those of them the reference knows, with a reference).
QList<int> ReadStepBlocks();

} // namespace kavrel::station
