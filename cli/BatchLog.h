#pragma once

#include "cli/CardRecord.h"
#include "result/Result.h"

#include <QFile>
#include <QString>

#include <memory>
#include <optional>

namespace kavrel::cli {

// The --log of a batch: one record a card, appended and flushed as soon as
// the card is done, so a run that crashes or is killed loses no card it
// reported. The extension chooses the format: .csv (a header line when the
// file is new or empty, then one row a card) or .jsonl (one JSON object a
// line). An existing log is never replaced, only added to; one that holds
// nothing but blank lines is empty and is begun afresh.
class BatchLog {
public:
    // Refused, with "PATH: why; what to do", when the extension is neither,
    // the path is not a regular file or it cannot be opened, and a .csv
    // whose first line is not this tool's header (an empty one before other
    // lines too).
    static result::Result<std::unique_ptr<BatchLog>> Open(const QString &path);

    // Refused when the record could not be written whole.
    result::Check append(const CardRecord &record);

    const QString &path() const { return path_; }

private:
    enum class Format { Csv, JsonLines };
    BatchLog(const QString &path, Format format)
        : path_(path)
        , format_(format)
        , file_(path)
    {}
    result::Check write(const QByteArray &bytes);

    QString path_;
    Format format_;
    QFile file_;
};

// One CSV field: quoted, with inner quotes doubled, when it holds a comma, a
// quote or a line break.
QString CsvField(const QString &text);

} // namespace kavrel::cli
