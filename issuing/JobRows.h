#pragma once

#include "issuing/CardTable.h"
#include "issuing/IssueFields.h"
#include "result/Result.h"

#include <QHash>
#include <QList>
#include <QString>

namespace kavrel::issuing {

// A job's rows as it is made, each one encoded once (EncodeRow) so that every
// value is known to fit its field before anything is made; a row's values by
// column name. Row numbers count from 0, as the sequence does.
using JobRowValues = QHash<QString, QString>;

// One row a card of the table. Refused when the fields take a column the
// table does not have, naming both files, or when a value does not fit its
// field, naming the file, line, row and column.
result::Result<QList<JobRowValues>> JobRowsOfTable(const IssueFields &fields, const CardTable &table,
                                                   const QString &tableName, const QString &fieldsName);

// count rows without columns. Refused when the fields take a column, or a
// row's sequence number does not fit its field.
result::Result<QList<JobRowValues>> JobRowsOfCount(const IssueFields &fields, int count, const QString &fieldsName);

} // namespace kavrel::issuing
