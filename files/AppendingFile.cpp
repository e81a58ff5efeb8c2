#include "files/AppendingFile.h"

#include "files/RegularFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::files {

AppendingFile::AppendingFile(const QString &path, const QString &what)
    : path_(path)
    , what_(what)
    , file_(path)
{}

Result<std::unique_ptr<AppendingFile>> AppendingFile::Open(const QString &path, const QString &what)
{
    if (const Check regular = CheckRegularFile(path, FileUse::Replace); !regular.ok())
        return regular.failure();
    std::unique_ptr<AppendingFile> file(new AppendingFile(path, what));
    file->made_ = !file->file_.exists();
    // Unbuffered, so that a write that fails fails where it is made, with
    // the system's reason, rather than later in a flush that gives none.
    if (!file->file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return Failure{
            FailureKind::File,
            QStringLiteral("%1: cannot open %2 to add to it: %3").arg(path, what, file->file_.errorString())};
    return file;
}

Check AppendingFile::append(const QByteArray &record)
{
    // Where the record begins, asked of the file itself: another process
    // may have added to it since.
    struct stat info {};
    if (::fstat(file_.handle(), &info) != 0)
        return Failure{
            FailureKind::File,
            QStringLiteral("%1: cannot add to %2: %3; nothing was added").arg(path_, what_, qt_error_string(errno))};
    const qint64 size = info.st_size;
    // A write cut short says no reason; the write of the rest fails and says it.
    for (qint64 done = 0; done < record.size();) {
        const qint64 written = file_.write(record.constData() + done, record.size() - done);
        if (written <= 0)
            return failed(file_.errorString(), size);
        done += written;
    }
    if (::fdatasync(file_.handle()) != 0)
        return failed(qt_error_string(errno), size);
    made_ = false;
    return {};
}

Failure AppendingFile::failed(const QString &reason, qint64 size)
{
    const QString message = QStringLiteral("%1: cannot add to %2: %3").arg(path_, what_, reason);
    if (!file_.resize(size))
        return {FailureKind::File,
                QStringLiteral("%1; and it could not be cut back to its %2 bytes (%3): the last record in it is "
                               "not whole, remove it by hand")
                    .arg(message)
                    .arg(size)
                    .arg(file_.errorString())};
    // A file that was not there before is not left behind, empty.
    if (made_ && size == 0)
        file_.remove();
    return {FailureKind::File, message + QStringLiteral("; it is left as it was")};
}

} // namespace kavrel::files
