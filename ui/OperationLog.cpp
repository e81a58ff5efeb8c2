#include "ui/OperationLog.h"

Q_LOGGING_CATEGORY(lcOperations, "kavrel.operations", QtInfoMsg)
