#include "issuing/CardTable.h"

#include "card/LoadError.h"
#include "files/BoundedRead.h"

using kavrel::card::LoadFailure;
using kavrel::files::ReadBounded;
using kavrel::result::Result;

namespace kavrel::issuing {

namespace {

constexpr qint64 LongestCardTable = 64 * 1024 * 1024;

struct CsvRecord {
    QStringList fields;
    int line = 0;
};

// RFC 4180 records: fields split at commas, quoted fields with doubled quotes,
// CR LF or LF between records; a blank line holds no record.
Result<QList<CsvRecord>> records(const QString &text, const QString &fileName)
{
    QList<CsvRecord> records;
    CsvRecord record;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    int line = 1;
    int quoteLine = 0;
    const auto endField = [&] {
        record.fields.append(field);
        field.clear();
        wasQuoted = false;
    };
    const auto endRecord = [&] {
        if (record.fields.isEmpty() && field.isEmpty() && !wasQuoted) {
            record = {};
            return;
        }
        endField();
        records.append(record);
        record = {};
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (record.fields.isEmpty() && field.isEmpty() && !quoted && record.line == 0)
            record.line = line;
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
                wasQuoted = true;
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = true;
            quoteLine = line;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\n')) {
            endRecord();
            ++line;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            continue;
        } else if (wasQuoted) {
            return LoadFailure(fileName, line, QStringLiteral("text after a quoted field's closing quote"));
        } else {
            field += c;
        }
    }
    if (quoted)
        return LoadFailure(fileName, quoteLine, QStringLiteral("a quote opened here is never closed"));
    endRecord();
    return records;
}

} // namespace

Result<CardTable> ParseCardTable(const QByteArray &contents, const QString &fileName)
{
    QString text = QString::fromUtf8(contents);
    if (text.startsWith(QChar(0xFEFF))) // a spreadsheet's byte order mark
        text.remove(0, 1);
    const Result<QList<CsvRecord>> read = records(text, fileName);
    if (!read.ok())
        return read.failure();
    const QList<CsvRecord> &all = read.value();
    if (all.isEmpty())
        return LoadFailure(fileName, 0, QStringLiteral("empty; the first line names the columns, then one row a card"));
    CardTable table;
    for (const QString &column : all.first().fields) {
        const QString name = column.trimmed();
        if (name.isEmpty())
            return LoadFailure(fileName, all.first().line, QStringLiteral("a column of the header has no name"));
        if (table.columns.contains(name))
            return LoadFailure(fileName, all.first().line, QStringLiteral("column %1 is named twice").arg(name));
        table.columns.append(name);
    }
    for (qsizetype i = 1; i < all.size(); ++i) {
        if (all.at(i).fields.size() != table.columns.size())
            return LoadFailure(fileName, all.at(i).line,
                               QStringLiteral("%1 fields where the header names %2 columns")
                                   .arg(all.at(i).fields.size())
                                   .arg(table.columns.size()));
        table.rows.append(all.at(i).fields);
        table.rowLines.append(all.at(i).line);
    }
    if (table.rows.isEmpty())
        return LoadFailure(fileName, 0, QStringLiteral("holds the header alone; one row a card follows it"));
    return table;
}

Result<CardTable> LoadCardTable(const QString &path)
{
    const Result<QByteArray> contents = ReadBounded(path, LongestCardTable, QStringLiteral("a cards' table may hold"));
    if (!contents.ok())
        return contents.failure();
    return ParseCardTable(contents.value(), path);
}

} // namespace kavrel::issuing
