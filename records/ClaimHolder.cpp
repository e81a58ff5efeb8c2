#include "records/ClaimHolder.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

namespace kavrel::records {

namespace {

QString thisMachine()
{
    const QByteArray id = QSysInfo::machineUniqueId();
    return id.isEmpty() ? QSysInfo::machineHostName() : QString::fromLatin1(id);
}

} // namespace

QString ThisClaimHolder()
{
    return thisMachine() + QLatin1Char('/') + QString::number(QCoreApplication::applicationPid());
}

bool ClaimHolderIsGone(const QString &holder)
{
    const QString machine = holder.section(QLatin1Char('/'), 0, -2);
    bool isNumber = false;
    const qint64 pid = holder.section(QLatin1Char('/'), -1).toLongLong(&isNumber);
    if (machine != thisMachine() || !isNumber || pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace kavrel::records
