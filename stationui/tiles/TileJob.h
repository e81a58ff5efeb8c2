#pragma once

#include "link/Cancellation.h"
#include "result/Result.h"
#include "selftest/Step.h"
#include "station/CardIssuing.h"
#include "station/UnitAdmission.h"

#include <QString>

#include <optional>

namespace kavrel::stationui {

// What a tile's job says as it goes, on the job's thread. The job is the
// module test's unit run or a card issuing job on one reader, for one unit
// or card after the other, until it is cancelled.

// A unit's verdict.
struct UnitVerdict {
    bool passed = false;
    // The step that failed, with what it measured against its limit ("18/20",
    // "20/20"); none for a unit that passed.
    std::optional<selftest::StepName> failedStep;
    QString measured;
    QString limit;
};

// What became of a card of a card issuing job, as the station found it; the
// tile puts it into its own words.
struct CardVerdict {
    enum class Outcome {
        Issued,
        NotIssued,   // refused with nothing written: skip says why
        Failed,      // part way (taken away, the reader gone): it keeps its row
        Interrupted, // given up as the job was stopped: it keeps its row
    };
    Outcome outcome = Outcome::Issued;
    // The row of the job the card took or holds, numbered from 0 as the
    // store and the manifest number them; none when it took none.
    std::optional<int> row;
    std::optional<station::IssueSkip> skip;
    QString failure; // Failed: what stopped it, as its record says
};

// Where a card of a card issuing job is: read whole and checked, then given
// the blocks it lacks.
enum class CardStage { Reading, Writing };

class TileEvents {
public:
    virtual ~TileEvents() = default;

    // Waiting for the next unit to answer, or the next card to be laid.
    virtual void waiting() = 0;
    // A unit answered with its serial number. The job tests it only on
    // Admission::Test; else it waits for the unit to go. One whose label
    // differs it reports and records as failed at its link step, and gives
    // that verdict by unitDone.
    virtual station::UnitAdmission unitArrived(const QString &serial) = 0;
    virtual void stepStarted(selftest::StepName step) = 0;
    virtual void unitDone(const UnitVerdict &verdict) = 0;
    // The test was given up while the step ran: no verdict on the unit.
    virtual void unitInterrupted(selftest::StepName step) = 0;
    // A card was laid: its UID.
    virtual void cardFound(const QString &uid) = 0;
    // It took its row of the job, before anything is sent to it.
    virtual void rowTaken(int row) = 0;
    // Reading: done of total steps of the read; Writing: done of total blocks written.
    virtual void cardProgress(CardStage stage, int done, int total) = 0;
    // The card is reported (and logged), before its record goes to the store.
    virtual void cardDone(const CardVerdict &verdict) = 0;
    // Its record went to the store; or, with why, did not.
    virtual void cardRecorded(const std::optional<QString> &notRecorded) = 0;
    // The reader is gone (unplugged, its server closed the connection); the
    // job waits for it to come back.
    virtual void readerGone(const QString &cause) = 0;
};

// A tile's job. run() returns soon after cancel is requested, a unit or
// card in hand reported as far as it came; or earlier, with why, when it
// cannot go on (its set-up cannot be read, the store is gone).
class TileJob {
public:
    virtual ~TileJob() = default;
    virtual result::Check run(const link::Cancellation &cancel, TileEvents &events) = 0;
};

} // namespace kavrel::stationui
