#pragma once

#include "link/Cancellation.h"
#include "result/Result.h"
#include "selftest/Step.h"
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

// What became of a card.
struct CardVerdict {
    bool issued = false;
    QString why; // why it was not issued; empty when it was
};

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
    // A card was laid: its UID, and its row of the job (counted from 1).
    virtual void cardFound(const QString &uid, int row) = 0;
    virtual void blockProgress(int done, int total) = 0;
    virtual void cardDone(const CardVerdict &verdict) = 0;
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
