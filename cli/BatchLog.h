#pragma once

#include "cli/CardRecord.h"
#include "files/AppendingFile.h"
#include "result/Result.h"

#include <QString>

#include <memory>

namespace kavrel::cli {

// The --log of a batch: one record a card, added whole (or not at all) and
// synced as soon as the card is reported, so a run that crashes or is killed
// loses no card it reported and a full disk leaves no half line. The
// extension chooses the format: .csv (a header line when the file is new or
// empty, then one row a card) or .jsonl (one JSON object a line). An
// existing log is never replaced, only added to; one that holds nothing but
// blank lines is empty and is begun afresh.
class BatchLog {
public:
    // Refused, with "PATH: why; what to do", when the extension is neither,
    // the path is not a regular file or it cannot be opened, a .csv whose
    // first line is not this tool's header (an empty one before other lines
    // too), and a .jsonl whose first record is not a JSON object with the
    // log's fields.
    static result::Result<std::unique_ptr<BatchLog>> Open(const QString &path);

    // Refused, the log left as it was, when the record could not be added whole.
    result::Check append(const CardRecord &record);

private:
    enum class Format { Csv, JsonLines };
    BatchLog(std::unique_ptr<files::AppendingFile> file, Format format)
        : file_(std::move(file))
        , format_(format)
    {}

    std::unique_ptr<files::AppendingFile> file_;
    Format format_;
};

// One CSV field: quoted, with inner quotes doubled, when it holds a comma, a
// quote or a line break.
QString CsvField(const QString &text);

} // namespace kavrel::cli
