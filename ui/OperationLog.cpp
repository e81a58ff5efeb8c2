#include "ui/OperationLog.h"

namespace kavrel::ui {

Q_LOGGING_CATEGORY(lcOperations, "kavrel.operations", QtInfoMsg)

} // namespace kavrel::ui
