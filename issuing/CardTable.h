#pragma once

#include "result/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kavrel::issuing {

// The cards a job issues, as a spreadsheet exports them: CSV, a header line
// naming the columns, then one row a card. Fields may be quoted ("a, b",
// "say ""hi"""), and a quoted field may hold line breaks.
struct CardTable {
    QStringList columns;
    QList<QStringList> rows; // each as long as columns
    QList<int> rowLines;     // the line each row starts on, for messages
};

// Refused, naming the file and line, when a row has more or fewer fields
// than the header, a quote is not closed, a column is named twice or empty.
result::Result<CardTable> ParseCardTable(const QByteArray &contents, const QString &fileName);
result::Result<CardTable> LoadCardTable(const QString &path);

} // namespace kavrel::issuing
