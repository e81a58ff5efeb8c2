#include "issuing/JobRows.h"

#include "issuing/IssuedCard.h"

using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::issuing {

Result<QList<JobRowValues>> JobRowsOfTable(const IssueFields &fields, const CardTable &table, const QString &tableName,
                                           const QString &fieldsName)
{
    for (const QString &column : fields.columns())
        if (!table.columns.contains(column))
            return Refused(QStringLiteral("%1 takes column %2, which %3 does not have (its columns: %4)")
                               .arg(fieldsName, column, tableName, table.columns.join(QStringLiteral(", "))));
    QList<JobRowValues> rows;
    for (int number = 0; number < table.rows.size(); ++number) {
        JobRowValues values;
        for (int column = 0; column < table.columns.size(); ++column)
            values.insert(table.columns.at(column), table.rows.at(number).at(column));
        const QString where = QStringLiteral("%1:%2: row %3").arg(tableName).arg(table.rowLines.at(number)).arg(number);
        if (const Result<EncodedRow> encoded = EncodeRow(fields, number, values, where); !encoded.ok())
            return encoded.failure();
        rows.append(values);
    }
    return rows;
}

Result<QList<JobRowValues>> JobRowsOfCount(const IssueFields &fields, int count, const QString &fieldsName)
{
    if (const QStringList columns = fields.columns(); !columns.isEmpty())
        return Refused(QStringLiteral("%1 takes %2 %3 from the cards' table; rows made by a count have no columns: "
                                      "give the table instead")
                           .arg(fieldsName, columns.size() == 1 ? QStringLiteral("column") : QStringLiteral("columns"),
                                columns.join(QStringLiteral(", "))));
    QList<JobRowValues> rows;
    for (int number = 0; number < count; ++number) {
        if (const Result<EncodedRow> encoded = EncodeRow(fields, number, {}, QStringLiteral("row %1").arg(number));
            !encoded.ok())
            return encoded.failure();
        rows.append(JobRowValues());
    }
    return rows;
}

} // namespace kavrel::issuing
