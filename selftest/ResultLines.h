#pragma once

#include "selftest/Step.h"
#include "selftest/UnitResult.h"

#include <QString>
#include <QStringList>

namespace kavrel::selftest {

// The line the operator reads for a step: "PASS detect: 20/20, UID 1A2B3C4D",
// "FAIL detect: 17/20 (limit 20/20)", "NOT RUN write".
QString StepLine(const StepResult &step);

// A failed step's measurement and limit: "17/20 (limit 20/20)"; either part
// may be missing.
QString JudgedText(const StepResult &step);

// The lines of a test given up while a step ran, after those of the steps
// that ended: "INTERRUPTED detect", "NOT RUN" for each step after it, and
// "INTERRUPTED unit M1000001 during detect: no verdict; nothing reported or
// recorded".
QStringList InterruptedLines(const InterruptedUnit &unit);

// The unit's last line: "PASS unit M1000001 (6 steps, 3.4 s)" or
// "FAIL unit M1000001: detect 17/20 (limit 20/20)". A unit whose serial
// number was never read is "unit (serial number unknown)".
QString UnitLine(const UnitResult &unit);

} // namespace kavrel::selftest
