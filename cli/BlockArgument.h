#pragma once

#include "cli/Namespace.h"
#include "result/Result.h"

#include <QString>

namespace kavrel::cli {

// A block on the command line: an absolute number 0-255, or SECTOR:BLOCK with
// the block counted within its sector (1:3 is block 7, sector 1's trailer).
// Refused when it names no block of the card.
Result<int> ParseBlockArgument(const QString &text);

// A sector number 0-39.
Result<int> ParseSectorArgument(const QString &text);

} // namespace kavrel::cli
