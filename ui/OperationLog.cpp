#include "ui/OperationLog.h"

#include "ui/Namespace.h"

namespace kavrel::ui {

Q_LOGGING_CATEGORY(lcOperations, "kavrel.operations", QtInfoMsg)

} // namespace kavrel::ui
