#pragma once

#include "records/StoreConnection.h"
#include "records/StoreUrl.h"
#include "records/StoreWaits.h"
#include "result/Result.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace kavrel::records {

// The thread one store connection lives on (Qt SQL lets a connection be
// used only on the thread that made it) and the caller's wait for it. The
// caller waits in short slices for the answer, its bound (StoreWaits) or the
// stop flag; when the bound passes, or stopGrace after the flag is set, it
// gives the store up and gets at once a failure saying why: FailureKind::Store
// ("the server did not answer within 30 s") or FailureKind::Interrupted
// ("interrupted"). A store given up stays given up: every later call fails at
// once with the same cause, and the thread is told to stop (SQLite) or its
// socket is shut down (PostgreSQL), so that its own wait ends too.
// The calls come from one thread at a time.
class StoreThread {
public:
    StoreThread(const StoreUrl &url, const StoreWaits &waits);
    // Closes the connection on its thread, waiting a moment at most: a thread
    // still held by a store that does not answer is left to end on its own
    // and never touches Qt SQL once the program ends.
    ~StoreThread();
    StoreThread(const StoreThread &) = delete;
    StoreThread &operator=(const StoreThread &) = delete;

    const StoreUrl &url() const { return url_; }

    // Opens the connection (StoreConnection::Open) within waits.connect.
    result::Check open(StoreConnection::Access access = StoreConnection::Access::Create);

    // Once open: work on the thread, with the connection, within
    // waits.statement. Its answer crosses back as a value, so it must hold no
    // query, and it must own what it uses (capture by value): when the caller
    // gives up, work may still run. doing says what for the failure ("cannot
    // claim card 0D000001").
    template<typename T>
    result::Result<T> call(const QString &doing, std::function<result::Result<T>(StoreConnection &)> work);

    // False once the store was given up or the connection to it was lost:
    // every call fails at once from then on.
    bool usable() const;

private:
    struct Shared;
    using Task = std::function<void(std::unique_ptr<StoreConnection> &)>;

    // The thread's life: the tasks one after the other, then the close.
    static void serve(const std::shared_ptr<Shared> &shared);
    static void close(Shared &shared, std::unique_ptr<StoreConnection> connection);
    // Runs task on the thread and waits for it to end within bound.
    result::Check await(const QString &doing, std::chrono::milliseconds bound, Task task);
    // A task's answer until the thread gives it: that there is none.
    result::Failure unanswered(const QString &doing) const;
    result::Failure giveUp(const QString &doing, bool stopped, std::chrono::milliseconds bound);

    StoreUrl url_;
    StoreWaits waits_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    std::optional<result::Failure> givenUp_; // its cause; the message is made for each call
};

template<typename T>
result::Result<T> StoreThread::call(const QString &doing, std::function<result::Result<T>(StoreConnection &)> work)
{
    // Shared with the task, which outlives this call when the caller gives up.
    auto answer = std::make_shared<result::Result<T>>(unanswered(doing));
    const result::Check answered = await(
        doing, waits_.statement, [answer, work = std::move(work)](std::unique_ptr<StoreConnection> &connection) {
            *answer = work(*connection);
        });
    if (!answered.ok())
        return answered.failure();
    return std::move(*answer);
}

} // namespace kavrel::records
