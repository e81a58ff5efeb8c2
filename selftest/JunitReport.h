#pragma once

#include "result/Result.h"
#include "selftest/UnitResult.h"

#include <QString>

#include <atomic>

namespace kavrel::selftest {

// The JUnit XML report collects units: a <testsuites> root with one
// <testsuite name="kavrel-m1 selftest"> per unit tested, the newest last,
// like the JSON lines report, so that a station that does not move the file
// away after each unit loses none. Each run reads the units already there,
// adds its own and replaces the file whole (files::ReplaceFile): a run that
// breaks off, or a disk that is full, leaves the file as it was. A suite
// holds properties (unit, station, operator, referenceUid),
// tests/failures/skipped counts, its time and a <testcase> per step (classname "kavrel-m1.selftest"): a failed step
// with <failure message="17/20 (limit 20/20)">, a step not run with <skipped>, a passed step with what it measured as
// <system-out>.

// Refused when the file exists and is not such a report (it does not parse,
// or its root is not <testsuites>): the units in it would be lost. Checked
// before the test, with CheckReportTarget.
result::Check CheckJunitReport(const QString &path);

// Adds the unit's testsuite to the report at path. The file is held while
// it is read and replaced (files::FileLock), against the jobs of this process
// and against other processes (its lock file PATH.lock), so that no unit of
// another is lost; stop gives up the wait for it.
result::Check AddToJunitReport(const QString &path, const UnitResult &unit, const std::atomic<bool> *stop = nullptr);

} // namespace kavrel::selftest
