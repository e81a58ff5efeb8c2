#include "records/StoreThread.h"

#include "records/StoreConnection.h"
#include "records/StoreFailure.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;

namespace kavrel::records {

namespace {

// How often a waiting caller looks at the stop flag and its bound.
constexpr auto WaitSlice = std::chrono::milliseconds(20);
// How long the destructor waits for the thread to close the connection.
constexpr auto CloseGrace = std::chrono::milliseconds(250);

// Qt SQL's own state goes with the application object; a thread left behind
// by a store that did not answer must not touch it from then on.
struct ProcessEnd {
    std::mutex mutex;
    bool ending = false;
};

ProcessEnd &processEnd()
{
    static ProcessEnd end;
    return end;
}

void noteProcessEnd()
{
    const std::lock_guard lock(processEnd().mutex);
    processEnd().ending = true;
}

// A thread that must not end: its end would tear down Qt's data for it while
// the program may be ending too. It is gone with the process.
[[noreturn]] void park()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

QString secondsText(std::chrono::milliseconds bound)
{
    return QString::number(double(bound.count()) / 1000.0);
}

} // namespace

// What the caller and the thread share; the thread holds it for as long as
// it runs, so a caller that leaves does not take it away.
struct StoreThread::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Task> task;
    quint64 posted = 0;
    quint64 answered = 0;
    bool closing = false;
    bool finished = false;  // the connection is closed
    bool abandoned = false; // nobody waits for the thread to end
    bool lost = false;      // the connection to the server is gone
    std::atomic<bool> givenUp{false};
    // A duplicate of the connection's socket: the number stays this one's
    // while the connection closes its own, so a shutdown never meets another
    // file that took the number.
    int socket = -1;

    void keepSocket(int descriptor)
    {
        const std::lock_guard lock(mutex);
        if (descriptor >= 0 && socket < 0)
            socket = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    }
    void cutSocket()
    {
        const std::lock_guard lock(mutex);
        if (socket >= 0)
            ::shutdown(socket, SHUT_RDWR);
    }
    void dropSocket()
    {
        const std::lock_guard lock(mutex);
        if (socket >= 0)
            ::close(socket);
        socket = -1;
    }
};

StoreThread::StoreThread(const StoreUrl &url, const StoreWaits &waits)
    : url_(url)
    , waits_(waits)
    , shared_(std::make_shared<Shared>())
{
    static const bool watched = [] {
        qAddPostRoutine(noteProcessEnd);
        return true;
    }();
    (void)watched;
    thread_ = std::thread(serve, shared_);
}

void StoreThread::serve(const std::shared_ptr<Shared> &shared)
{
    std::unique_ptr<StoreConnection> connection;
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->changed.wait(lock, [&] { return shared->task || shared->closing; });
        if (!shared->task)
            break;
        Task task = std::move(*shared->task);
        shared->task.reset();
        lock.unlock();
        task(connection);
        // What the task holds goes on this thread, before the caller hears.
        task = nullptr;
        lock.lock();
        shared->lost = connection && !connection->lostCause().isEmpty();
        ++shared->answered;
        shared->changed.notify_all();
    }
    lock.unlock();
    close(*shared, std::move(connection));
}

void StoreThread::close(Shared &shared, std::unique_ptr<StoreConnection> connection)
{
    {
        std::unique_lock end(processEnd().mutex);
        // Parked, it keeps the connection: closing it would ask Qt SQL.
        if (processEnd().ending) {
            end.unlock();
            park();
        }
        connection.reset();
    }
    shared.dropSocket();
    std::unique_lock lock(shared.mutex);
    shared.finished = true;
    shared.changed.notify_all();
    if (shared.abandoned) {
        lock.unlock();
        park();
    }
}

StoreThread::~StoreThread()
{
    std::unique_lock lock(shared_->mutex);
    shared_->closing = true;
    shared_->changed.notify_all();
    const bool finished = shared_->changed.wait_for(lock, CloseGrace, [this] { return shared_->finished; });
    shared_->abandoned = !finished;
    lock.unlock();
    if (finished) {
        thread_.join();
        return;
    }
    // Whatever holds the thread, it asks Qt SQL nothing more once it returns.
    shared_->givenUp.store(true);
    shared_->cutSocket();
    thread_.detach();
}

Check StoreThread::open(StoreConnection::Access access)
{
    const QString doing = QStringLiteral("cannot open it");
    auto answer = std::make_shared<Check>(unanswered(doing));
    // The thread holds what it shares with this one while it runs a task.
    Shared *shared = shared_.get();
    const Check answered
        = await(doing, waits_.connect,
                [answer, shared, access, url = url_, waits = waits_](std::unique_ptr<StoreConnection> &connection) {
                    *answer = StoreConnection::Open(url, waits, shared->givenUp, connection, access);
                    if (connection)
                        shared->keepSocket(connection->socket());
                });
    if (!answered.ok())
        return answered;
    return *answer;
}

Failure StoreThread::unanswered(const QString &doing) const
{
    return StoreFailure(url_, doing, QStringLiteral("its thread gave no answer"), waits_.busy);
}

Check StoreThread::await(const QString &doing, std::chrono::milliseconds bound, Task task)
{
    if (givenUp_)
        return StoreFailure(url_, doing, givenUp_->message, waits_.busy, givenUp_->kind);
    std::unique_lock lock(shared_->mutex);
    shared_->task = std::move(task);
    const quint64 ticket = ++shared_->posted;
    shared_->changed.notify_all();
    QDeadlineTimer deadline(bound);
    bool stopped = false;
    while (!shared_->changed.wait_for(lock, WaitSlice, [&] { return shared_->answered >= ticket; })) {
        if (!stopped && waits_.stop && waits_.stop->load()) {
            stopped = true;
            if (deadline.remainingTimeAsDuration() > waits_.stopGrace)
                deadline.setRemainingTime(waits_.stopGrace);
        }
        if (deadline.hasExpired()) {
            lock.unlock();
            return giveUp(doing, stopped, bound);
        }
    }
    return {};
}

Failure StoreThread::giveUp(const QString &doing, bool stopped, std::chrono::milliseconds bound)
{
    const QString noAnswer = url_.kind == StoreUrl::Kind::Sqlite
        ? QStringLiteral("its file gave no answer within %1 s; check the disk or the network file system it is on")
        : QStringLiteral("the server did not answer within %1 s; check that it runs and that this station reaches "
                         "it, then run the tool again");
    const Failure cause = stopped ? Failure{FailureKind::Interrupted, QStringLiteral("interrupted")}
                                  : Failure{FailureKind::Store, noAnswer.arg(secondsText(bound))};
    givenUp_ = cause;
    shared_->givenUp.store(true);
    shared_->cutSocket();
    return StoreFailure(url_, doing, cause.message, waits_.busy, cause.kind);
}

bool StoreThread::usable() const
{
    const std::lock_guard lock(shared_->mutex);
    return !givenUp_ && !shared_->lost;
}

} // namespace kavrel::records
