#include "station/LineYield.h"

#include "selftest/Step.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using kavrel::records::Record;
using kavrel::records::RecordFilter;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::records::RowCounts;
using kavrel::selftest::AllSteps;
using kavrel::selftest::StepNameText;

namespace kavrel::station {

namespace {

bool inPeriod(const Record &record, const YieldPeriod &period)
{
    return (!period.since.isValid() || record.startedAt >= period.since)
        && (!period.until.isValid() || record.startedAt < period.until);
}

// The period's records, oldest first, so a unit's first test comes first.
QList<Record> inOrder(const QList<Record> &records, const YieldPeriod &period)
{
    QList<Record> taken;
    std::copy_if(records.cbegin(), records.cend(), std::back_inserter(taken),
                 [&](const Record &record) { return inPeriod(record, period); });
    std::stable_sort(taken.begin(), taken.end(),
                     [](const Record &a, const Record &b) { return a.startedAt < b.startedAt; });
    return taken;
}

// How many an hour, over the time from the first record's start to the last one's end.
double perHour(int count, const QList<Record> &ordered)
{
    if (ordered.isEmpty() || count == 0)
        return 0;
    QDateTime end = ordered.constFirst().endedAt;
    for (const Record &record : ordered)
        end = std::max(end, record.endedAt);
    const qint64 ms = ordered.constFirst().startedAt.msecsTo(end);
    return ms > 0 ? count * 3600000.0 / double(ms) : 0;
}

// Where a step stands in the order the steps run; a step no test has comes last.
int stepRank(const QString &step)
{
    for (int i = 0; i < int(AllSteps.size()); ++i)
        if (StepNameText(AllSteps[i]) == step)
            return i;
    return int(AllSteps.size());
}

QList<StepFailures> paretoOf(const QHash<QString, int> &failures)
{
    QList<StepFailures> pareto;
    for (auto it = failures.cbegin(); it != failures.cend(); ++it)
        pareto.append({it.key(), it.value()});
    std::sort(pareto.begin(), pareto.end(), [](const StepFailures &a, const StepFailures &b) {
        if (a.failures != b.failures)
            return a.failures > b.failures;
        return stepRank(a.step) != stepRank(b.step) ? stepRank(a.step) < stepRank(b.step) : a.step < b.step;
    });
    return pareto;
}

// Adds the record's test to the unit's; whether it passed.
bool addTest(UnitHistory &unit, const Record &record)
{
    const bool passed = record.outcome == RecordOutcome::Success;
    ++unit.tests;
    unit.passed = unit.passed || passed;
    unit.failures += passed ? 0 : 1;
    return passed;
}

} // namespace

RecordFilter YieldFilter(RecordJob job, const YieldPeriod &period, const QString &station)
{
    RecordFilter filter;
    filter.job = job;
    filter.station = station;
    filter.since = period.since;
    return filter;
}

TestYield TestYieldOf(const QList<Record> &records, const YieldPeriod &period, int retests)
{
    const QList<Record> ordered = inOrder(records, period);
    TestYield yield;
    QHash<QString, UnitHistory> units;
    QHash<QString, int> failures;
    for (const Record &record : ordered) {
        UnitHistory &unit = units[record.readerSerial];
        const bool first = unit.tests == 0;
        if (addTest(unit, record))
            yield.passedFirstTime += first ? 1 : 0;
        else
            ++failures[record.failedStep];
    }
    yield.unitsTested = int(units.size());
    yield.retests = int(ordered.size()) - yield.unitsTested;
    yield.toRework = int(std::count_if(units.cbegin(), units.cend(),
                                       [&](const UnitHistory &unit) { return GoesToRework(unit, retests); }));
    yield.firstPassYield = yield.unitsTested ? double(yield.passedFirstTime) / yield.unitsTested : 0;
    yield.unitsPerHour = perHour(yield.unitsTested, ordered);
    yield.pareto = paretoOf(failures);
    return yield;
}

UnitHistory UnitHistoryOf(const QList<Record> &records, const QString &serial)
{
    UnitHistory history;
    for (const Record &record : records) {
        if (record.readerSerial == serial)
            addTest(history, record);
    }
    return history;
}

bool GoesToRework(const UnitHistory &history, int retests)
{
    return !history.passed && history.failures > retests;
}

IssueYield IssueYieldOf(const QList<Record> &records, const YieldPeriod &period, const QString &job,
                        std::optional<int> rowsLeft)
{
    QList<Record> jobs;
    std::copy_if(records.cbegin(), records.cend(), std::back_inserter(jobs),
                 [&job](const Record &record) { return record.issueJob == job; });
    const QList<Record> ordered = inOrder(jobs, period);
    QSet<QString> cards;
    QSet<QString> issued;
    QSet<QString> failed;
    for (const Record &record : ordered) {
        cards.insert(record.uid);
        if (record.outcome == RecordOutcome::Success)
            issued.insert(record.uid);
        else if (record.outcome != RecordOutcome::Skipped)
            failed.insert(record.uid);
    }
    failed.subtract(issued);
    IssueYield yield;
    yield.rowsLeft = rowsLeft;
    yield.issued = int(issued.size());
    yield.failed = int(failed.size());
    yield.refused = int(cards.subtract(issued).subtract(failed).size());
    yield.cardsPerHour = perHour(yield.issued, ordered);
    return yield;
}

int RowsLeft(const RowCounts &counts)
{
    return counts.queued + counts.issuing + counts.failed;
}

} // namespace kavrel::station
