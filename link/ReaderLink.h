#pragma once

#include "link/Cancellation.h"
#include "link/LineMode.h"
#include "link/LinkDiagnostics.h"
#include "link/MsClock.h"
#include "link/ReaderPort.h"
#include "link/ReaderPorts.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace kavrel::link {

inline constexpr int RxBufferSize = 1024;
inline constexpr unsigned ShortTimeoutMs = 300;
inline constexpr unsigned LongTimeoutMs = 2000;
// The longest reply frame the ring can hold whole.
inline constexpr int LongestFrame = RxBufferSize - 1;
// Bytes an exchange takes in without a reply frame before it gives up: the
// longest reply the command has, plus what the receive ring can hold of the
// noise before it.
inline constexpr qint64 ByteBudget(int longestReply)
{
    return qint64(longestReply) + RxBufferSize;
}
// The reader's line as the ports open it: "115200,n,8,1".
inline const QString CommMode = ModeCommandText(ReaderLineMode);
// The reader's speed.
inline constexpr int LineBaud = ReaderLineMode.baudRate;

// Milliseconds that bytes take on the line, 10 bits a byte, rounded up.
inline constexpr unsigned LineMs(qint64 bytes)
{
    return unsigned((bytes * 10 * 1000 + LineBaud - 1) / LineBaud);
}
// What a whole exchange is given besides its reply's time on the line and the
// reader's own time: enough for S's 13 bytes to come 200 ms apart, and for a
// network reader's server to hold a reply back.
inline constexpr unsigned SlowLineMarginMs = 2600;
// How long after its request a reply of up to longestReply bytes may end,
// from a reader that takes readerMs for the command: past it, the exchange
// ends however the bytes keep the silence short.
inline constexpr unsigned ReplyDeadlineMs(int longestReply, unsigned readerMs)
{
    return LineMs(longestReply) + readerMs + SlowLineMarginMs;
}

// What one exchange brought back.
struct [[nodiscard]] LinkReply {
    // A complete reply frame whose checksum matches.
    bool complete = false;
    // The frame's length with its STX and CR, counted in the 1024-byte ring
    // the reply is gathered in (a frame of exactly 1024 bytes counts 0).
    int rxCount = 0;
    // The frame as text up to its first zero byte. An exchange that brings no
    // frame leaves the text of the link's last one.
    QByteArray text;
    // How the exchange ended, what came and, for a gone device, its words.
    ExchangeDetail detail;
    // A complete reply's time: milliseconds from the end of the request (its
    // last byte taken by the device) to the read that brought the reply's
    // last byte; for receiveNext, from the call.
    std::uint32_t replyMs = 0;
};

// The reader's line: one port, opened by device path, and the exchange on it.
// One command goes out, one reply comes back. Each program, and each test,
// holds its own link.
class ReaderLink {
public:
    explicit ReaderLink(PortOpener opener = OpenReaderPort, MsClock clock = MonotonicMilliseconds);

    // Opens the device; the port open under that path is kept untouched, any
    // other is closed first. Empty when open, else why it did not open.
    [[nodiscard]] std::optional<OpenFailure> open(const QString &devicePath, const QString &mode = CommMode);

    // From now on opens and exchanges give up, within a few milliseconds,
    // once this is requested (Cancelled). The flag outlives the link.
    void watchCancellation(const Cancellation &cancel) { cancel_ = cancel; }
    const Cancellation &cancellation() const { return cancel_; }
    void close();
    bool isOpen() const { return port_ != nullptr; }
    // The device the open port was opened as; empty when none is open.
    const QString &devicePath() const { return devicePath_; }
    // The open port itself, for the raw bytes an exchange hides (an echo,
    // noise); null when none is open.
    ReaderPort *port() const { return port_.get(); }

    // Purges what has arrived, sends the text in one frame and waits for the
    // reply until the line has been silent for longer than the time-out
    // (300 ms, or 2000 ms for the sector reads); bytes that keep coming keep
    // the wait going, up to byteBudget bytes without a frame (Flooded) and
    // deadlineMs after the request (Overdue), and never past the
    // cancellation (Cancelled, or OutOfTime for its deadline).
    LinkReply exchange(const QByteArray &text, unsigned timeoutMs, qint64 byteBudget, unsigned deadlineMs);
    // For a command the caller knows nothing more of: the budget and the
    // deadline of a reply of any length, from a reader that may take up to
    // the time-out for it.
    LinkReply send(const QByteArray &text) { return anyReply(text, ShortTimeoutMs); }
    LinkReply sendLong(const QByteArray &text) { return anyReply(text, LongTimeoutMs); }

    // The next reply frame on the line, without purging or sending anything,
    // with the same limits counted from the call: for dropping the late
    // replies to requests given up on, until the one asked for comes.
    LinkReply receiveNext(unsigned timeoutMs, qint64 byteBudget, unsigned deadlineMs);

private:
    LinkReply anyReply(const QByteArray &text, unsigned timeoutMs)
    {
        return exchange(text, timeoutMs, ByteBudget(LongestFrame), ReplyDeadlineMs(LongestFrame, timeoutMs));
    }
    bool sendRequest(const QByteArray &text);
    bool takeByte(char byte);
    LinkReply ended(ExchangeDetail &detail, ExchangeEnd end, bool complete);
    std::optional<LinkReply> portFailed(ExchangeDetail &detail);
    LinkReply receive(ExchangeDetail &detail, qint64 byteBudget, std::uint32_t since);

    PortOpener opener_;
    MsClock clock_;
    Cancellation cancel_;
    std::unique_ptr<ReaderPort> port_;
    QString devicePath_;
    std::array<char, RxBufferSize> rxBuffer_{};
    int rxCount_ = 0;
    QByteArray replyText_;
    // Bytes read off the port behind a frame that ended the last wait: the
    // next reply for receiveNext, dropped by the next exchange's purge.
    QByteArray pending_;
};

} // namespace kavrel::link
