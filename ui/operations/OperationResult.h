#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kavrel::operations {

// What an operation shows once it ran: its status lines in order, the
// outcome, the text of its result field and, for a failure, the cause that
// the last line's tooltip gives.
struct OperationResult {
    QStringList lines;
    bool success = false;
    // The card ID or block taken from an accepted reply (the last one listed
    // for the sector reads); empty otherwise.
    QByteArray dataText;
    QString cause;
};

} // namespace kavrel::operations
