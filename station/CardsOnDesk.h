#pragma once

#include "link/Cancellation.h"
#include "result/Result.h"
#include "station/BatchRun.h"
#include "station/IssuePreparation.h"
#include "station/StationRecords.h"

#include <QString>

namespace kavrel::station {

// An issuing desk's reader: the card issuing job's batch, card after card as
// the operator lays them, for as long as the station runs. A reader lost or
// not opened is said and opened again every second, and the batch goes on.

struct DeskSetup {
    QString device; // a device path or a URL
    PreparedIssue issue;
    QString logPath; // one record a card, added to; empty: no log
    StationRecords records;
};

// What a front end hears, on the job's thread.
class DeskObserver : public BatchObserver {
public:
    // The reader's port failed or does not open (unplugged, its server gone);
    // the job opens it again once it can. Said once for each cause.
    virtual void readerGone(const QString &) {}
};

// How a desk's job ended when nothing failed.
enum class DeskEnd {
    Cancelled,
    NoRowLeft, // a card was laid for which the job had no row left
};

// Runs until cancel is requested or the job has no row left. Fails, with
// why, when the log cannot be opened or a batch stopped for a fault that
// another attempt would meet again (the log, the store, a claim).
result::Result<DeskEnd> RunCardsOnDesk(DeskSetup &setup, const link::Cancellation &cancel, DeskObserver &observer);

} // namespace kavrel::station
