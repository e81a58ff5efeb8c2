#include "files/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>

using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;

namespace kavrel::files {

QString FileKindText(unsigned mode)
{
    if (S_ISREG(mode))
        return QStringLiteral("a regular file");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("a special file");
}

Check CheckRegularFile(const QString &path, FileUse use)
{
    // stat() follows symbolic links, so a link to a regular file passes.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    const QString kind = FileKindText(info.st_mode);
    if (use == FileUse::Read)
        return Failure{
            FailureKind::File,
            QStringLiteral("%1: is %2, not a regular file, and is not read; name a regular file").arg(path, kind)};
    return Failure{FailureKind::File,
                   QStringLiteral("%1: is %2, not a regular file, and is left as it is; name a regular "
                                  "file to write")
                       .arg(path, kind)};
}

Check CheckWritableFolder(const QString &folder, const QString &what)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return Failure{FailureKind::File,
                       QStringLiteral("%1: no such folder; make it first or name another").arg(what)};
    if (!info.isDir())
        return Failure{FailureKind::File,
                       QStringLiteral("%1: is a file, not a folder; name a folder for the files").arg(what)};
    // Permission bits do not tell it all (a read-only or virtual file
    // system such as /proc, access lists, root): a file made there does.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".kavrel-write-check-XXXXXX")));
    if (!probe.open())
        return Failure{FailureKind::File,
                       QStringLiteral("%1: no file can be made in this folder (%2); make it "
                                      "writable or name another")
                           .arg(what, probe.errorString())};
    return {};
}

Check CheckWritableTarget(const QString &path)
{
    if (const Check regular = CheckRegularFile(path, FileUse::Replace); !regular.ok())
        return regular;
    const QString folder = QFileInfo(path).absolutePath();
    if (const Check writable = CheckWritableFolder(folder, QDir::toNativeSeparators(folder)); !writable.ok())
        return Failure{FailureKind::File, QStringLiteral("%1 cannot be written: %2").arg(path, writable.message())};
    return {};
}

} // namespace kavrel::files
