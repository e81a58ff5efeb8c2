#pragma once

#include "result/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

#include <memory>
#include <optional>

namespace kavrel::files {

// A file replaced whole: the new contents go to a temporary file beside it,
// each write checked, and only once all of it is synced to disk is it renamed
// over the old one. Until commit() passes, the old file stays as it was,
// whatever failed (a full disk, a quota, an I/O error); a replacement dropped
// before commit() leaves no temporary file behind. A failure is
// "PATH: cannot be written: <the system's reason>", FailureKind::File.
class FileReplacement {
public:
    // Refuses a path that exists and is not a regular file (CheckRegularFile)
    // and one beside which no file can be made.
    static result::Result<std::unique_ptr<FileReplacement>> Begin(const QString &path);
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Once a write failed, every later one and commit() fail the same way.
    result::Check write(QByteArrayView bytes);
    result::Check commit();

private:
    explicit FileReplacement(const QString &path);
    result::Failure failed(const QString &reason);

    QString path_;
    QSaveFile file_;
    std::optional<result::Failure> failure_;
};

// Replaces the file at path by bytes, as FileReplacement does.
result::Check ReplaceFile(const QString &path, QByteArrayView bytes);

} // namespace kavrel::files
