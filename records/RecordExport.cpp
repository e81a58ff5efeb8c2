#include "records/RecordExport.h"

#include "records/Csv.h"
#include "records/Record.h"
#include "records/RecordStore.h"

using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::records {

Result<qint64> ExportRecords(RecordStore &store, const RecordFilter &filter, const QString &path, ExportFormat format)
{
    return WriteExport(path, QStringLiteral("the records"), [&](const ExportSink &put) -> Result<qint64> {
        Check written = format == ExportFormat::Csv ? put(CsvLine(RecordCsvHeader())) : Check();
        qint64 count = 0;
        const Check read = store.forEach(filter, [&](const Record &record) {
            if (!written.ok())
                return;
            written = put(ExportLine(format, RecordCsvRow(record), RecordJson(record)));
            ++count;
        });
        if (!read.ok())
            return read.failure();
        if (!written.ok())
            return written.failure();
        return count;
    });
}

} // namespace kavrel::records
