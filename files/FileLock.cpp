#include "files/FileLock.h"

#include "files/CanonicalPath.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <cstring>

using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::files {

namespace {

// A wait looks at its stop flag this often.
constexpr int WaitSliceMs = 20;

// The lock of each file that a job of this process took, by one spelling of
// its path. A process adds to a few files, so the locks are kept.
std::shared_ptr<QMutex> processLockOf(const QString &path)
{
    static QMutex registry;
    static QHash<QString, std::shared_ptr<QMutex>> locks;
    // The folder is there; the file may not be yet, and is then spelt as the
    // first writer makes it.
    const QFileInfo file(path);
    const QString key = CanonicalPath(file.absolutePath()) + QLatin1Char('/') + file.fileName();
    const QMutexLocker lock(&registry);
    std::shared_ptr<QMutex> &entry = locks[key];
    if (!entry)
        entry = std::make_shared<QMutex>();
    return entry;
}

// Tries take(ms) a slice at a time until it succeeds, the deadline passes or
// stop is set.
template<typename Take>
bool waitFor(const Take &take, const QDeadlineTimer &deadline, const std::atomic<bool> *stop)
{
    for (;;) {
        if (take(int(std::clamp<qint64>(deadline.remainingTime(), 0, WaitSliceMs))))
            return true;
        if ((stop && stop->load()) || deadline.hasExpired())
            return false;
    }
}

QString secondsText(int ms)
{
    return QString::number(ms / 1000.0, 'g', 3);
}

Failure notTaken(const QString &path, const QString &what, const std::atomic<bool> *stop, const QString &holder,
                 int waitMs)
{
    if (stop && stop->load())
        return {
            FailureKind::Interrupted,
            QStringLiteral("%1: interrupted while %2 was held by %3; it is left as it was").arg(path, what, holder)};
    return {FailureKind::File,
            QStringLiteral("%1: %2 has been held by %3 for more than %4 s; it is left as it was, "
                           "try again once that is done")
                .arg(path, what, holder, secondsText(waitMs))};
}

// Who holds the lock file, as its contents say.
QString lockFileHolder(const QLockFile &lockFile, const QString &lockPath)
{
    qint64 pid = 0;
    QString host;
    QString program;
    if (!lockFile.getLockInfo(&pid, &host, &program))
        return QStringLiteral("another program (its lock file %1)").arg(lockPath);
    return QStringLiteral("%1 (process %2 on %3; its lock file %4)")
        .arg(program.isEmpty() ? QStringLiteral("another program") : program)
        .arg(pid)
        .arg(host, lockPath);
}

} // namespace

struct FileLock::Held {
    std::shared_ptr<QMutex> inProcess;
    std::unique_ptr<QLockFile> acrossProcesses;

    ~Held()
    {
        acrossProcesses.reset();
        inProcess->unlock();
    }
};

FileLock::FileLock(std::unique_ptr<Held> held)
    : held_(std::move(held))
{}
FileLock::FileLock(FileLock &&) noexcept = default;
FileLock &FileLock::operator=(FileLock &&) noexcept = default;
FileLock::~FileLock() = default;

Result<FileLock> FileLock::Take(const QString &path, const QString &what, Among among, const std::atomic<bool> *stop,
                                int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    std::shared_ptr<QMutex> inProcess = processLockOf(path);
    if (!waitFor([&inProcess](int ms) { return inProcess->tryLock(ms); }, deadline, stop))
        return notTaken(path, what, stop, QStringLiteral("another job of this program"), waitMs);
    auto held = std::make_unique<Held>();
    held->inProcess = std::move(inProcess);
    if (among == Among::Threads)
        return FileLock(std::move(held));

    const QString lockPath = path + QStringLiteral(".lock");
    held->acrossProcesses = std::make_unique<QLockFile>(lockPath);
    QLockFile &lockFile = *held->acrossProcesses;
    // QLockFile says only that it could not make its file; the system's
    // reason (a full disk, a folder not writable) is left in errno.
    int reason = 0;
    const auto attempt = [&lockFile, &reason](int ms) {
        errno = 0;
        const bool taken = lockFile.tryLock(ms);
        reason = errno;
        return taken || lockFile.error() != QLockFile::LockFailedError;
    };
    if (!waitFor(attempt, deadline, stop))
        return notTaken(path, what, stop, lockFileHolder(lockFile, lockPath), waitMs);
    if (lockFile.error() == QLockFile::NoError)
        return FileLock(std::move(held));
    return Failure{
        FailureKind::File,
        QStringLiteral("%1: cannot be written: its lock file %2 cannot be made: %3; %4 is "
                       "left as it was")
            .arg(path, lockPath,
                 reason ? QString::fromLocal8Bit(std::strerror(reason)) : QStringLiteral("the system gave no reason"),
                 what)};
}

} // namespace kavrel::files
