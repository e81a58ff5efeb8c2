#pragma once

#include "records/RecordFilter.h"
#include "result/Result.h"

#include <QString>

#include <optional>

namespace kavrel::records {

class RecordStore;

enum class ExportFormat { Csv, JsonLines };

// .csv or .jsonl by the path's extension; none for another (and for "-").
std::optional<ExportFormat> ExportFormatOf(const QString &path);

// Writes the filter's records, newest first, to path ("-" for standard
// output): CSV with a header line (RecordCsvHeader), or one JSON object a
// line (RecordJson). A file is replaced whole once all is written, so a
// failed export leaves what was there. The number of records written.
result::Result<qint64> ExportRecords(RecordStore &store, const RecordFilter &filter, const QString &path,
                                     ExportFormat format);

} // namespace kavrel::records
