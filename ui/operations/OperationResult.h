#pragma once

#include <QByteArray>
#include <QStringList>

// What an operation shows once its reply is judged.
struct OperationResult {
    QStringList lines;
    bool success = false;
    // The card ID or block taken from an accepted reply (the last one listed
    // for the sector reads); empty otherwise.
    QByteArray dataText;
};
