#pragma once

#include "card/FixedBytes.h"
#include "result/Result.h"
#include "station/ModuleTestPlan.h"

#include <QString>

namespace kavrel::station {

// The module test's files as the operator names them, taken up before any
// unit is tested, so that no unit is tested against a plan that cannot be
// read or for a result that cannot be kept.

// The plan from the limits file and the reference card's dump (either may
// be empty: the default limits, no reference), with key for the sectors whose
// key A the reference does not hold. Refused, naming the file, its line and
// the reason; a dump's format is told by its extension.
result::Result<ModuleTestPlan> LoadModuleTestPlan(const QString &limitsFile, const QString &referenceFile,
                                                  const card::Key &key);

// The DefaultKey setting, for a front end that takes no key of its own.
card::Key KeyFromSettings();

// A reference that knows no block the read step compares would pass any
// unit's read step without a look: refused, with how to dump it whole.
result::Check CheckReferenceCompares(const ModuleTestPlan &plan);

// Both reports can take units (either may be empty: none): new, or this
// tool's report in a folder where files can be made. A refusal names the
// option (--report, --junit).
result::Check CheckModuleTestReports(const QString &jsonLinesReport, const QString &junitReport);

} // namespace kavrel::station
