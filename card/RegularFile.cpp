#include "card/RegularFile.h"

#include "card/Namespace.h"

#include <QFile>

#include <sys/stat.h>

namespace kavrel::card {

namespace {

QString kindOf(mode_t mode)
{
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
    return QStringLiteral("a special file");
}

} // namespace

Check CheckRegularFile(const QString &path, FileUse use)
{
    // stat() follows symbolic links, so a link to a regular file passes.
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    const QString kind = kindOf(info.st_mode);
    if (use == FileUse::Read)
        return Failure{FailureKind::File,
                       QStringLiteral("%1: is %2, not a regular file, and is not read; name a regular file").arg(path, kind)};
    return Failure{FailureKind::File, QStringLiteral("%1: is %2, not a regular file, and is left as it is; name a regular "
                                                     "file to write")
                                          .arg(path, kind)};
}

} // namespace kavrel::card
