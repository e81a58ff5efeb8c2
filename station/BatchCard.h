#pragma once

#include "card/Uid.h"
#include "records/Record.h"
#include "result/Failure.h"
#include "station/CardIssuing.h"

#include <optional>

namespace kavrel::station {

// What became of one card of a batch: its record, as the log, the store and
// the front end get it, and what the front end may say beside the record.
struct BatchCard {
    card::Uid uid;
    records::Record record;
    // A card that was not written: why.
    std::optional<IssueSkip> skip = std::nullopt;
    // A restore whose template holds blocks the write guards refused, to
    // protect the card; the record's reason says so.
    bool guardedBlocks = false;
    // A dump whose file's format cannot mark unknown bytes: how many were
    // written as 00.
    qsizetype zeroedBytes = 0;
    // What ends the batch after this card: its dump file could not be
    // written, and no other card's would be.
    std::optional<result::Failure> halt = std::nullopt;
};

} // namespace kavrel::station
