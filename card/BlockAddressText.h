#pragma once

#include "result/Result.h"

#include <QString>

namespace kavrel::card {

// A block as people write it, on the command line and in files: an absolute
// number 0-255, or SECTOR:BLOCK with the block counted within its sector (1:3
// is block 7, sector 1's trailer). Refused when it names no block of the card.
result::Result<int> ParseBlockAddress(const QString &text);

// The block both ways people write it: "1:0 (block 4)".
QString BlockAddressName(int block);

// A sector number 0-39.
result::Result<int> ParseSectorNumber(const QString &text);

} // namespace kavrel::card
