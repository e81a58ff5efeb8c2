#pragma once

#include "result/Result.h"

#include <QString>

#include <atomic>
#include <memory>

namespace kavrel::files {

// How long a writer waits for a file that another one holds: adding a unit to
// a report takes milliseconds, a large one read and replaced a second.
inline constexpr int FileLockWaitMs = 10000;

// One writer at a time for a file that several jobs add to (a report that
// units on several readers go to): a lock per file in this process, and, for
// a file that is read and then replaced whole, also the lock file PATH.lock
// beside it (QLockFile) against other processes; one left by a process that
// is gone is taken over. Released when the FileLock goes.
class FileLock {
public:
    enum class Among { Threads, Processes };

    // Waits for the file up to waitMs, and no longer once stop is set. A File
    // failure naming the file (what: "the report") and who holds it when the
    // wait runs out or the lock file cannot be made; Interrupted for stop.
    static result::Result<FileLock> Take(const QString &path, const QString &what, Among among,
                                         const std::atomic<bool> *stop = nullptr, int waitMs = FileLockWaitMs);

    FileLock(FileLock &&) noexcept;
    FileLock &operator=(FileLock &&) noexcept;
    ~FileLock();

private:
    struct Held;
    explicit FileLock(std::unique_ptr<Held> held);

    std::unique_ptr<Held> held_;
};

} // namespace kavrel::files
