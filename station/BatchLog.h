#pragma once

#include "files/AppendingFile.h"
#include "records/Record.h"
#include "result/Result.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace kavrel::station {

// The log of a batch: one record a card, added whole (or not at all) and
// synced as soon as the card is reported, so a run that crashes or is killed
// loses no card it reported and a full disk leaves no half line. The
// extension chooses the format: .csv (a header line when the file is new or
// empty, then one row a card) or .jsonl (one JSON object a line). An
// existing log is never replaced, only added to; one that holds nothing but
// blank lines is empty and is begun afresh. Batches of this process that add
// to one log (a station's tiles) do so one after the other (files::FileLock),
// so that a record cut back after a failed write takes no other batch's
// with it, and a new log gets one header.
class BatchLog {
public:
    // Refused, with "PATH: why; what to do", when the extension is neither,
    // the path is not a regular file or it cannot be opened, a .csv whose
    // first line is not this tool's header (an empty one before other lines
    // too), and a .jsonl whose first record is not a JSON object with the
    // log's fields.
    static result::Result<std::unique_ptr<BatchLog>> Open(const QString &path);

    // Refused, the log left as it was, when the record could not be added whole.
    result::Check append(const records::Record &record);

private:
    enum class Format { Csv, JsonLines };
    BatchLog(QString path, std::unique_ptr<files::AppendingFile> file, Format format)
        : path_(std::move(path))
        , file_(std::move(file))
        , format_(format)
    {}

    QString path_;
    std::unique_ptr<files::AppendingFile> file_;
    Format format_;
};

// The log's view of a card's record: the time its job ended, the UID, the
// job, the template, the dump file, the outcome, the blocks written, may
// have been written, failed and not tried, the seconds, the exchanges, the
// reply bytes and the reason; absent ones empty (CSV) or null (JSON).
QStringList BatchLogHeader();
QStringList BatchLogRow(const records::Record &record);
QJsonObject BatchLogEntry(const records::Record &record);
// The log's outcomes: "done" for a success, "skipped", and "failed" for a
// job that failed or stopped.
QString BatchLogOutcome(records::RecordOutcome outcome);

} // namespace kavrel::station
