#pragma once

#include "result/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kavrel::records {

// What the store's listings are written as: the records, a job's manifest,
// the hot list of revoked cards.
enum class ExportFormat { Csv, JsonLines };

// .csv or .jsonl by the path's extension; none for another (and for "-").
std::optional<ExportFormat> ExportFormatOf(const QString &path);

// One line of an export in its format: the CSV fields, or the JSON object.
QByteArray ExportLine(ExportFormat format, const QStringList &csv, const QJsonObject &json);

// Takes one line of an export at a time.
using ExportSink = std::function<result::Check(const QByteArray &line)>;

// Writes what produce puts to path: to standard output as it comes for "-",
// else to a file that replaces the old one whole once produce is done, so
// that a failure leaves what was there. what names the contents in a failure
// ("the records"). produce's count, or the first failure.
result::Result<qint64> WriteExport(const QString &path, const QString &what,
                                   const std::function<result::Result<qint64>(const ExportSink &)> &produce);

} // namespace kavrel::records
