#pragma once

#include <QByteArray>
#include <QString>

#include <stop_token>

namespace kavrel::sim {

// A pseudo-terminal pair: the program opens the slave path as its serial port,
// the reader's side reads and writes the master. The pair keeps the slave open
// itself, in raw mode, so the master stays usable while the program has the
// port closed and no line discipline changes a byte.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool isOpen() const { return master_ >= 0; }
    QString slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    // Waits up to timeoutMs for bytes from the program; empty on time-out.
    QByteArray read(int timeoutMs);
    // Writes all bytes to the program; gives up when stop is requested while
    // the program is not taking them.
    bool write(const QByteArray &bytes, std::stop_token stop = {});

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};

} // namespace kavrel::sim
