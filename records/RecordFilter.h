#pragma once

#include "records/Record.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kavrel::records {

// Which records a listing, an export or a summary takes; an empty field
// takes all.
struct RecordFilter {
    QString uid; // exactly, upper-case hexadecimal
    std::optional<RecordJob> job;
    QString station;
    QDateTime since;      // started at or after
    int limit = 0;        // the newest this many; 0 for all
    QString readerSerial; // exactly: the reader's serial number, a selftest's unit's
};

} // namespace kavrel::records
