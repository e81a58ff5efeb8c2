#pragma once

#include <QByteArray>
#include <QStringList>

namespace kavrel::records {

// One CSV record (RFC 4180) with its line break: a field that holds a comma,
// a quote or a line break is quoted, its quotes doubled.
QByteArray CsvLine(const QStringList &fields);

} // namespace kavrel::records
