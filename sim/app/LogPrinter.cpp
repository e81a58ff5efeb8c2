#include "sim/app/LogPrinter.h"

#include "link/WaitSlices.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

using kavrel::link::NextSliceMs;

namespace kavrel::sim {

LogPrinter::LogPrinter(int fd)
    : fd_(fd)
    , thread_([this](std::stop_token stop) { run(stop); })
{}

LogPrinter::~LogPrinter()
{
    std::lock_guard lock(mutex_);
    noteDropped();
    // The thread's stop request (when thread_ goes) wakes it for the rest.
}

void LogPrinter::print(const QString &line)
{
    {
        std::lock_guard lock(mutex_);
        if (waiting_.size() >= MaxWaitingLines) {
            ++dropped_;
            return;
        }
        noteDropped();
        waiting_.push_back(line.toLocal8Bit() + '\n');
    }
    wake_.notify_one();
}

void LogPrinter::noteDropped()
{
    if (dropped_ == 0)
        return;
    waiting_.push_back(QByteArray("(") + QByteArray::number(dropped_)
                       + " log lines dropped: the output did not take them)\n");
    dropped_ = 0;
}

void LogPrinter::run(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, stop, [this] { return !waiting_.empty(); });
        if (waiting_.empty())
            return;
        const QByteArray line = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        const bool written = writeAll(line, stop);
        lock.lock();
        if (!written && stop.stop_requested())
            return;
    }
}

// Writes in pieces no larger than PIPE_BUF once poll finds room, so that a
// write into a pipe does not block.
bool LogPrinter::writeAll(const QByteArray &bytes, const std::stop_token &stop) const
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        pollfd output{fd_, POLLOUT, 0};
        const int ready = poll(&output, 1, NextSliceMs());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            if (stop.stop_requested())
                return false;
            continue;
        }
        if (ready < 0 || (output.revents & (POLLERR | POLLNVAL)))
            return false;
        const auto piece = std::min<qsizetype>(bytes.size() - done, PIPE_BUF);
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(piece));
        if (n > 0)
            done += n;
        else if (!(n < 0 && (errno == EINTR || errno == EAGAIN)))
            return false;
    }
    return true;
}

} // namespace kavrel::sim
