#pragma once

#include "result/Result.h"

#include <QString>

namespace kavrel::selftest {

// A report can be written at path: it is a regular file or absent, its
// folder exists and is writable, and a file already there is writable.
// Checked before the test starts, so that a unit's test is not lost to a
// report that cannot take it. what names the report ("--report").
result::Check CheckReportTarget(const QString &path, const QString &what);

} // namespace kavrel::selftest
