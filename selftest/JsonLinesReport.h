#pragma once

#include "result/Result.h"
#include "selftest/UnitResult.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <atomic>

namespace kavrel::selftest {

// The report's schema; a reader of the report checks it before the fields.
inline constexpr int ReportSchemaVersion = 1;

// A unit's records, one per step in order, then one with "step": "unit".
// Each holds unit, step, verdict ("pass", "fail", "not run"), measured and
// limit (the steps' JSON figures; measured is null for a step not run),
// startedAt (ISO 8601 UTC, null for a step not run), seconds, station,
// operator, referenceUid (null when unknown or not given), sequence (1, 2,
// ... within the unit), schemaVersion and tool (UnitInfo::tool). The unit's own record
// measures {"stepsRun", "stepsPassed", "failedStep"} against
// {"stepsToPass": 6}.
QList<QJsonObject> UnitRecords(const UnitResult &unit);

// Refused, naming the file and why, unless path ends in .jsonl and, when it
// holds any record, its first is one of this tool's report lines (a JSON
// object with "step", "verdict", "schemaVersion" and a "tool" of
// kavrel-m1-cli or kavrel-m1-station): adding lines to another file (the reference dump, a limits
// file) would ruin it. Checked before the test, with CheckReportTarget.
result::Check CheckJsonLinesReport(const QString &path);

// Adds the unit's records to the report at path, one JSON object a line,
// all of them or none (files::AppendingFile). A report is only ever added
// to; a last line cut short keeps its own line. Units of several jobs of the
// process go in one after the other (files::FileLock); stop gives up the
// wait for another job's.
result::Check AppendJsonLinesReport(const QString &path, const UnitResult &unit,
                                    const std::atomic<bool> *stop = nullptr);

} // namespace kavrel::selftest
