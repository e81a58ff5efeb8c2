#pragma once

#include "card/Uid.h"
#include "link/Cancellation.h"
#include "link/ReaderLink.h"
#include "result/Result.h"
#include "selftest/UnitResult.h"
#include "station/ModuleTestObserver.h"
#include "station/ModuleTestPlan.h"
#include "station/StationRecords.h"

#include <QString>

#include <optional>
#include <variant>

namespace kavrel::station {

// The production test of one reader module, as a job: the unit on the
// device is tested step by step against the plan, and its result goes to
// the reports and the records. Any number of these run at once in one
// process, each on its own thread with its own set-up and reader; units
// that share a report go into it one after the other.

// Everything the job needs, resolved and checked by the front end before
// the unit is tested (the reports' targets too), so that no unit is tested
// for a result that cannot be kept.
struct ModuleTestSetup {
    QString device; // a device path or a URL
    ModuleTestPlan plan;
    QString jsonLinesReport; // the JSON lines report the unit is added to; empty: none
    QString junitReport;     // the JUnit report the unit is added to; empty: none
    // Opened for this job alone: its identity names the station and the
    // operator in the reports too.
    StationRecords records;
};

// The port did not open: no unit was tested, and nothing was reported or
// recorded. (A job cancelled while the port opened or the line was brought in
// step was running the link step: an InterruptedUnit.)
struct UnitNotTested {
    result::Failure cause;
};

// What the test found beside the steps' verdicts, for the record.
struct UnitFacts {
    std::optional<card::Uid> uid; // the card the detect step saw
    QString version;
    int exchanges = 0;
};

// What the test came to. Only a unit with a verdict (UnitResult) is
// reported and recorded; one cancelled while a step ran has none.
using ModuleTestOutcome = std::variant<UnitNotTested, selftest::UnitResult, selftest::InterruptedUnit>;

// What became of the job.
struct ModuleTestReport {
    ModuleTestOutcome outcome;
    UnitFacts facts;
    // Whether the unit went into each report and the records; done when
    // there was none to go to, or no verdict. A record the store did not
    // take is a Store failure saying so (NotRecorded).
    result::Check jsonLinesReported;
    result::Check junitReported;
    result::Check recorded;

    const selftest::UnitResult *unit() const { return std::get_if<selftest::UnitResult>(&outcome); }
};

// Opens the reader on the device (OpenReader), runs the steps and, for a
// unit with a verdict, adds it to both reports and records it, trying each
// whatever became of the others. cancel gives up any wait on the line and
// on a report another job holds; the store's waits end with the stop flag it
// was opened with (give it cancel's flag). A reader that does not answer on
// opening fails the link step. The observer hears of each step on this
// thread.
ModuleTestReport RunModuleTest(ModuleTestSetup setup, const link::Cancellation &cancel, ModuleTestObserver &observer);

// The same on a link that is open already (setup.device unused), its waits
// given up with the link's cancellation: a fixture keeps its reader open
// from one unit to the next. The line is brought in step first.
ModuleTestReport RunModuleTestOn(link::ReaderLink &link, ModuleTestSetup setup, ModuleTestObserver &observer);

// A unit whose scanned label names another serial number fails its link
// step without a test ("label and module differ"), and goes to both
// reports and the records as a tested unit does.
ModuleTestReport FailLabelDiffers(ModuleTestSetup setup, const QString &serial, const QString &label,
                                  const link::Cancellation &cancel, ModuleTestObserver &observer);

} // namespace kavrel::station
