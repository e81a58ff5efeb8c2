#pragma once

#include "records/IssueJob.h"
#include "station/BatchCard.h"
#include "station/IssuePreparation.h"

namespace kavrel::reader {
class ReaderSession;
}

namespace kavrel::station {

class BatchObserver;

// A card issuing job's card, on the session that found it, once it took its
// row: the card is read whole (the transport key, the template's keys and
// its own tried on each sector), refused when a block holds anything but the
// factory's or the job's bytes for it, unless the job overwrites, and then
// given the blocks of its row that it does not hold yet, trailers last in
// each sector, with every written sector read back (the restore's writing).
// Nothing is written to a card refused or one whose read did not come whole.
// The observer hears the read's progress, cardChecked, then the writes'.
BatchCard IssueBatchCard(reader::ReaderSession &session, BatchCard card, const PreparedIssue &issue,
                         const records::IssueRow &row, BatchObserver &observer);

} // namespace kavrel::station
