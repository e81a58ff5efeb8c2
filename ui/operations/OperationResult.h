#pragma once

#include "ui/operations/Namespace.h"

#include <QByteArray>
#include <QStringList>

namespace kavrel::operations {

// What an operation shows once its reply is judged.
struct OperationResult {
    QStringList lines;
    bool success = false;
    // The card ID or block taken from an accepted reply (the last one listed
    // for the sector reads); empty otherwise.
    QByteArray dataText;
};

} // namespace kavrel::operations
