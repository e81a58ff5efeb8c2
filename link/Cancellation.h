#pragma once

#include <QDeadlineTimer>

#include <atomic>

namespace kavrel::link {

// When to give up a wait on the line: a flag that a signal handler or the
// window sets, and a deadline for the whole of it (a port probe's). Every wait
// of the link (open, connect, write, reply) looks at it at least every few
// milliseconds. A default one never asks to give up.
class Cancellation {
public:
    Cancellation() = default;
    explicit Cancellation(const std::atomic<bool> *flag, QDeadlineTimer deadline = QDeadlineTimer::Forever)
        : flag_(flag)
        , deadline_(deadline)
    {}

    // The flag was set (Ctrl+C, the window closed).
    bool interrupted() const { return flag_ && flag_->load(); }
    // Interrupted, or the deadline passed.
    bool requested() const { return interrupted() || deadline_.hasExpired(); }
    // The same flag with a deadline of its own.
    Cancellation within(QDeadlineTimer deadline) const { return Cancellation(flag_, deadline); }
    // The flag itself, for waits outside the link that give up with it (the
    // records store's); null for a cancellation without one.
    const std::atomic<bool> *flag() const { return flag_; }
    // What gave up the wait, for the operator.
    const char *reason() const { return interrupted() ? "interrupted" : "out of time"; }

private:
    const std::atomic<bool> *flag_ = nullptr;
    QDeadlineTimer deadline_ = QDeadlineTimer::Forever;
};

} // namespace kavrel::link
