#pragma once

#include "records/IssueJob.h"
#include "records/Record.h"
#include "records/RecordFilter.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kavrel::station {

// The line's yield, from the records of the store: what a production test
// station and an issuing desk show beside their readers, and what a shared
// store shows for the whole line.

// The records a yield takes: those started in [since, until).
struct YieldPeriod {
    QDateTime since; // UTC: the shift's start
    QDateTime until; // UTC; invalid: up to now
};

// The store's filter for a period's records of one job; station empty: every
// station that shares the store. The end of the period is left to the yield.
records::RecordFilter YieldFilter(records::RecordJob job, const YieldPeriod &period, const QString &station);

// A step that failed and how often: one for each failed test.
struct StepFailures {
    QString step; // as the reports name it ("detect"); empty when the record does not say
    int failures = 0;

    bool operator==(const StepFailures &) const = default;
};

// Production test, over the units a period's records name (by serial number).
struct TestYield {
    int unitsTested = 0;
    int passedFirstTime = 0;   // units whose first test in the period passed
    double firstPassYield = 0; // passedFirstTime / unitsTested; 0 with no unit
    int retests = 0;           // tests of a unit after its first
    int toRework = 0;          // units that failed more than the retests allowed and never passed
    // Units tested an hour, from the first test's start to the last one's end.
    double unitsPerHour = 0;
    QList<StepFailures> pareto; // most failures first; ties in the order the steps run
};

// records: selftest records, in any order. retests: how many times a unit
// that failed may be tested again.
TestYield TestYieldOf(const QList<records::Record> &records, const YieldPeriod &period, int retests);

// One unit's tests, across the stations that share the store.
struct UnitHistory {
    int tests = 0;
    int failures = 0;
    bool passed = false; // one of its tests passed
};

// records: selftest records of any units, in any order.
UnitHistory UnitHistoryOf(const QList<records::Record> &records, const QString &serial);

// A unit that failed more than retests times and never passed is not tested
// again on the line: it goes to rework.
bool GoesToRework(const UnitHistory &history, int retests);

// Card issuing, over the cards a period's records of one card issuing job
// name (by UID): a card issued in the period is issued, whatever else was
// done to it (laid again, it is refused for holding its row); one not issued
// that failed or stopped part way is failed (it keeps its row); any other
// was refused (it holds data, is revoked, or no row was left for it).
struct IssueYield {
    int issued = 0;
    int refused = 0;
    int failed = 0;
    std::optional<int> rowsLeft; // the job's rows not yet issued; none when not known
    double cardsPerHour = 0;     // cards issued an hour, as unitsPerHour
};

// records: issue records, in any order; those of other jobs are left out.
IssueYield IssueYieldOf(const QList<records::Record> &records, const YieldPeriod &period, const QString &job,
                        std::optional<int> rowsLeft);

// The rows of a job that no card holds issued yet: queued, being issued, or
// kept for a card that failed part way.
int RowsLeft(const records::RowCounts &counts);

} // namespace kavrel::station
