#pragma once

#include "card/Uid.h"
#include "link/Cancellation.h"
#include "result/Result.h"
#include "station/BatchCard.h"
#include "station/BatchLog.h"
#include "station/CardJobObserver.h"
#include "station/DumpJob.h"
#include "station/IssuePreparation.h"
#include "station/RestoreJob.h"
#include "station/StationRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace kavrel::station {

// A batch: one job on card after card, as an operator lays them on the reader.

// What the batch does to each card: restore a template, dump it, or issue
// it the next row of a card issuing job (IssueCard.h).
using BatchWork = std::variant<PreparedRestore, DumpToFolder, PreparedIssue>;

// Everything a batch needs, resolved and opened by the front end.
struct BatchSetup {
    QString device; // a device path or a URL
    BatchWork work;
    int count = 0; // cards to get done; 0: until cancelled
    // A card done already (a restore: issued with the template, as the store
    // says; else done in this run) is done again rather than skipped.
    bool repeat = false;
    std::unique_ptr<BatchLog> log; // one record a card; none: no log
    StationRecords records;        // opened for this job alone
};

// What a front end hears while a batch runs, on the job's thread.
class BatchObserver : public CardJobObserver {
public:
    // The field is watched for the next card.
    virtual void waitingForCard() {}
    // A card issuing job's card took its row, before anything is sent to it.
    virtual void rowTaken(const card::Uid &, const records::IssueRow &) {}
    // A card issuing job's card was read and may take its row: so many
    // blocks are written next.
    virtual void cardChecked(const card::Uid &, int /*blocks*/) {}
    // A card's record, in the log already, before it goes to the store: a
    // card done is reported however long the store takes, or if it never
    // answers.
    virtual void cardReported(const BatchCard &) {}
    // The store took the record of a card reported (records on or off), or
    // did not: one of the two for each card.
    virtual void recorded(const card::Uid &) {}
    virtual void notRecorded(const card::Uid &, const result::Failure &) {}
    // The card left the field (or another one answered).
    virtual void cardLeft(const card::Uid &) {}
};

struct BatchSummary {
    // The port did not open or the reader did not answer: no card was
    // looked for, and nothing else of the summary holds.
    std::optional<result::Failure> notStarted;

    enum class Stop {
        CountReached,
        Cancelled,      // while waiting, or in the middle of a card
        ReaderLost,     // the reader stopped answering or its port went
        ClaimFailed,    // the store could not claim a card, which was not written (stoppedAt)
        LogNotWritten,  // a card's record could not be added to the log
        DumpNotWritten, // a card's dump file could not be written, nor would the next card's
        StoreGone,      // the store can take nothing more
        NoRowLeft,      // a card issuing job has no row left for the card laid (stoppedAt)
    };
    Stop stop = Stop::CountReached;
    // Why it stopped, but for CountReached and Cancelled.
    std::optional<result::Failure> cause;
    std::optional<card::Uid> stoppedAt;

    // Cards by their last attempt: a card that failed and was done later
    // counts as done.
    int done = 0;
    int failed = 0;
    int skipped = 0;
    int failedAttempts = 0;   // failed attempts, also of cards done later
    int doneAfterFailure = 0; // cards done after a failed attempt
    QList<BatchCard> cards;   // every card reported, in order
    int recorded = 0;         // records the store took
    QStringList notRecorded;  // the UIDs of cards reported whose record the store did not take
    QString store;            // the store as the operator reads it
};

// Opens the reader on the device, then, until cancel is requested or count
// cards are done: waits for a card (G every 250 ms), runs the work unless the
// card is to be skipped (CardIssuing), adds its record to the log and reports
// it, and only then records it in the store; then waits for the card to
// leave the field (G refused, or another card's UID). Stops on the first
// card that cannot be claimed, logged or dumped, when the reader is lost or
// the store gone, and when a card issuing job has no row left. Batches on
// readers of their own may run at once, each on a thread of its own with its
// own set-up, cancellation and observer.
BatchSummary RunBatch(BatchSetup setup, const link::Cancellation &cancel, BatchObserver &observer);

} // namespace kavrel::station
