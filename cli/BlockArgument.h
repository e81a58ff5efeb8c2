#pragma once

#include "cli/Namespace.h"

#include <QString>

#include <optional>

namespace kavrel::cli {

// A block on the command line: an absolute number 0-255, or SECTOR:BLOCK with
// the block counted within its sector (1:3 is block 7, sector 1's trailer).
// None, with the reason in error, when it names no block of the card.
std::optional<int> ParseBlockArgument(const QString &text, QString *error);

// A sector number 0-39.
std::optional<int> ParseSectorArgument(const QString &text, QString *error);

} // namespace kavrel::cli
