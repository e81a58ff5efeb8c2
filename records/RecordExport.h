#pragma once

#include "records/ExportFile.h"
#include "records/RecordFilter.h"
#include "result/Result.h"

#include <QString>

namespace kavrel::records {

class RecordStore;

// Writes the filter's records, newest first, to path ("-" for standard
// output): CSV with a header line (RecordCsvHeader), or one JSON object a
// line (RecordJson). A file is replaced whole once all is written, so a
// failed export leaves what was there. The number of records written.
result::Result<qint64> ExportRecords(RecordStore &store, const RecordFilter &filter, const QString &path,
                                     ExportFormat format);

} // namespace kavrel::records
