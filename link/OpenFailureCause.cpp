#include "link/OpenFailureCause.h"

#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <signal.h>
#include <unistd.h>

namespace kavrel::link {

namespace {

// Where Qt Serial Port and the UUCP tradition put serial lock files.
QStringList lockFolders()
{
    return {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"), QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

// "LCK.." and the device's path below /dev with '/' made '_': /dev/pts/3
// gives LCK..pts_3.
QString lockFileName(const QString &devicePath)
{
    QString name = devicePath;
    if (name.startsWith(QStringLiteral("/dev/")))
        name = name.mid(5);
    return QStringLiteral("LCK..") + name.replace('/', '_');
}

bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

bool userMayOpen(const QString &devicePath)
{
    return ::access(QFile::encodeName(devicePath).constData(), R_OK | W_OK) == 0 || errno != EACCES;
}

} // namespace

QString PortLockHolder(const QString &devicePath)
{
    for (const QString &folder : lockFolders()) {
        const QString path = folder + '/' + lockFileName(devicePath);
        if (!QFileInfo::exists(path))
            continue;
        qint64 pid = 0;
        QString host;
        QString program;
        if (!QLockFile(path).getLockInfo(&pid, &host, &program) || !processAlive(pid))
            continue;
        if (program.isEmpty())
            program = QStringLiteral("a program");
        return QStringLiteral("%1 (process %2)").arg(program).arg(pid);
    }
    return {};
}

OpenFailure OpenFailureCause(const QString &devicePath, QSerialPort::SerialPortError error, const QString &systemText)
{
    OpenFailure failure;
    failure.devicePath = devicePath;
    failure.systemText = systemText;
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        failure.problem = OpenProblem::NoSuchDevice;
        break;
    case QSerialPort::PermissionError:
        failure.holder = PortLockHolder(devicePath);
        if (!failure.holder.isEmpty())
            failure.problem = OpenProblem::InUse;
        else if (!userMayOpen(devicePath)) {
            failure.problem = OpenProblem::PermissionDenied;
            failure.group = QFileInfo(devicePath).group();
        } else if (systemText == QString::fromLocal8Bit(std::strerror(EBUSY)))
            // Held exclusively (TIOCEXCL) by a program that keeps no lock file.
            failure.problem = OpenProblem::InUse;
        break;
    default:
        break;
    }
    return failure;
}

} // namespace kavrel::link
