#pragma once

#include "station/ModuleTestObserver.h"
#include "station/ModuleTestPlan.h"

#include <QString>
#include <QStringList>

namespace kavrel::cli {

// What the operator reads at once, on standard error, when the module test
// left the reference card changed: which block holds what in place of what,
// and the command that puts it back on the reader at device ("THE REFERENCE
// CARD IS CHANGED: block 1:0 (block 4) may hold the test pattern ... in
// place of ...", "Put it back before the next unit: kavrel-m1-cli --port
// ... write 4 ..."). A key of the reference file's own is named, not shown:
// keys in messages are only those of the command line.
QStringList PutBackLines(const station::ReferenceChange &change, const QString &device,
                         const station::ModuleTestPlan &plan);

} // namespace kavrel::cli
