#pragma once

#include "result/Result.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace kavrel::files {

// A file that records are only ever added to (a log, a report), each record
// whole or not at all: it goes to the end in one write and is synced to disk;
// when any of it does not go (a full disk, a quota, an I/O error) the file is
// cut back to where the record began, so no half line is left for the next
// record to follow, and a file that Open made is removed again. The file
// stays open, so records follow it when a script moves it away.
class AppendingFile {
public:
    // Opens path to add to, making it when there is none; refuses a path
    // that exists and is not a regular file (CheckRegularFile). what names
    // the file in messages ("the log").
    static result::Result<std::unique_ptr<AppendingFile>> Open(const QString &path, const QString &what);
    AppendingFile(const AppendingFile &) = delete;
    AppendingFile &operator=(const AppendingFile &) = delete;

    // "PATH: cannot add to WHAT: <the system's reason>; it is left as it
    // was" (FailureKind::File) when the record did not go whole.
    result::Check append(const QByteArray &record);

private:
    AppendingFile(const QString &path, const QString &what);
    result::Failure failed(const QString &reason, qint64 size);

    QString path_;
    QString what_;
    QFile file_;
    bool made_ = false; // Open made the file, and nothing has gone into it yet
};

} // namespace kavrel::files
