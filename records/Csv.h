#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kavrel::records {

// The one way records are written as CSV, by the batch log and by an export.

// One field: quoted, with inner quotes doubled, when it holds a comma, a
// quote or a line break.
QString CsvField(const QString &text);

// The fields as one line, UTF-8, with its newline.
QByteArray CsvLine(const QStringList &fields);

} // namespace kavrel::records
