#include "sim/app/DeviceLink.h"

#include "files/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using kavrel::files::FileKindText;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;

namespace kavrel::sim {

namespace {

bool isPseudoTerminalPath(const QString &path)
{
    static const QRegularExpression pts(QStringLiteral("^/dev/pts/[0-9]+$"));
    return pts.match(path).hasMatch();
}

Failure refused(const QString &path, const QString &what)
{
    return {FailureKind::File,
            QStringLiteral("cannot make the link %1: it is %2; the emulator does not replace it; "
                           "remove it or name another path")
                .arg(path, what)};
}

// Why a link cannot be made where the path says, from errno.
Failure notMade(const QString &path, int error)
{
    const QString folder = QFileInfo(path).absolutePath();
    QString why;
    if (error == ENOENT || error == ENOTDIR)
        why = QStringLiteral("the folder %1 does not exist").arg(folder);
    else if (error == EACCES || error == EPERM || error == EROFS)
        why = QStringLiteral("the folder %1 takes no new entries from this user").arg(folder);
    else
        why = QString::fromLocal8Bit(std::strerror(error));
    return {FailureKind::File, QStringLiteral("cannot make the link %1: %2").arg(path, why)};
}

// A new link beside the old one, renamed over it, so path always names a link.
Check replaceLink(const QString &path, const QString &device)
{
    const QByteArray target = QFile::encodeName(device);
    const QByteArray name = QFile::encodeName(path);
    const QByteArray fresh = name + ".kavrel-m1-sim." + QByteArray::number(::getpid());
    ::unlink(fresh.constData());
    if (::symlink(target.constData(), fresh.constData()) != 0)
        return notMade(path, errno);
    if (std::rename(fresh.constData(), name.constData()) != 0) {
        const int error = errno;
        ::unlink(fresh.constData());
        return notMade(path, error);
    }
    return {};
}

} // namespace

Check MakeDeviceLink(const QString &path, const QString &device)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        if (errno != ENOENT)
            return notMade(path, errno);
        if (::symlink(QFile::encodeName(device).constData(), name.constData()) != 0)
            return notMade(path, errno);
        return {};
    }
    if (!S_ISLNK(info.st_mode))
        return refused(path, FileKindText(info.st_mode));
    const QString target = QFileInfo(path).symLinkTarget();
    if (target == device)
        return {};
    if (QFileInfo::exists(path))
        return refused(path, QStringLiteral("a link to %1, which exists").arg(target));
    if (!isPseudoTerminalPath(target))
        return refused(path,
                       QStringLiteral("a link to %1, which does not exist and is no pseudo-terminal").arg(target));
    // The pseudo-terminal of an emulator that never got to remove its link.
    return replaceLink(path, device);
}

void RemoveDeviceLink(const QString &path, const QString &device)
{
    if (!path.isEmpty() && QFileInfo(path).symLinkTarget() == device)
        QFile::remove(path);
}

} // namespace kavrel::sim
