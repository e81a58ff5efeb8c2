#pragma once

#include "link/Cancellation.h"
#include "result/Result.h"
#include "station/ModuleTest.h"
#include "station/ModuleTestObserver.h"
#include "station/UnitAdmission.h"

#include <QString>

namespace kavrel::station {

// A production line's fixture: the operator plugs unit after unit into it,
// and each unit is tested once, when it answers S on the fixture's reader;
// the job then waits for it to go (no answer to S, or the port gone) before
// the next. The reader stays open from one unit to the next.

// What a front end hears, on the job's thread.
class FixtureObserver : public ModuleTestObserver {
public:
    // Waiting for the next unit to answer.
    virtual void waitingForUnit() {}
    // A unit answered S with its serial number: what becomes of it.
    virtual UnitAdmission unitAnswered(const QString &serial) = 0;
    // A unit's test, or its label's failure, once it went to the reports and
    // the records (as far as they took it); or a test given up while a step
    // ran (no verdict), just before the job ends.
    virtual void unitReported(const ModuleTestReport &) {}
    // The reader's port failed or does not open (unplugged, its server gone);
    // the job opens it again once it can. Said once for each cause.
    virtual void readerGone(const QString &) {}
};

// Runs until cancel is requested, on setup.device. Ends early, with why,
// once a unit's result went to neither a report nor the records it was
// meant for: a line tests no unit for a result it cannot keep.
result::Check RunUnitsOnFixture(const ModuleTestSetup &setup, const link::Cancellation &cancel,
                                FixtureObserver &observer);

} // namespace kavrel::station
