#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>

namespace kavrel::sim {

// Prints the frame log on a thread of its own, so a reader of the log that
// stops reading holds up neither serving nor stopping. Up to MaxWaitingLines
// lines wait to be printed; lines beyond that are dropped, and a line saying
// how many takes their place once there is room again.
class LogPrinter {
public:
    static constexpr int MaxWaitingLines = 1000;

    explicit LogPrinter(int fd);
    // Prints what is still waiting while the output takes it; output that
    // takes nothing for about 100 ms loses the rest.
    ~LogPrinter();
    LogPrinter(const LogPrinter &) = delete;
    LogPrinter &operator=(const LogPrinter &) = delete;

    // Never waits for the output. Safe from any thread.
    void print(const QString &line);

private:
    void run(std::stop_token stop);
    bool writeAll(const QByteArray &bytes, const std::stop_token &stop) const;
    void noteDropped();

    const int fd_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<QByteArray> waiting_;
    long long dropped_ = 0;
    std::jthread thread_;
};

} // namespace kavrel::sim
