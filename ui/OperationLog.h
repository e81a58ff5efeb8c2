#pragma once

#include <QLoggingCategory>

namespace kavrel::ui {

// Why an operation failed, as the operator reads it on the failure line's
// tooltip; on by default at warning level, so it reaches standard error and,
// for a program started from the desktop, the journal.
Q_DECLARE_LOGGING_CATEGORY(lcOperations)

} // namespace kavrel::ui
