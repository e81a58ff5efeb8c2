#include "link/ReaderLink.h"

#include "link/Frame.h"

namespace kavrel::link {

ReaderLink::ReaderLink(PortOpener opener, MsClock clock)
    : opener_(std::move(opener))
    , clock_(std::move(clock))
{}

std::optional<OpenFailure> ReaderLink::open(const QString &devicePath, const QString &mode)
{
    if (port_ && devicePath_ == devicePath)
        return std::nullopt;
    close();
    OpenedPort opened = opener_(devicePath, mode, cancel_);
    if (!opened.port) {
        if (opened.failure.devicePath.isEmpty())
            opened.failure.devicePath = devicePath;
        return opened.failure;
    }
    port_ = std::move(opened.port);
    devicePath_ = devicePath;
    return std::nullopt;
}

void ReaderLink::close()
{
    port_.reset();
    devicePath_.clear();
    pending_.clear();
}

// The whole request in one write, so a device that stops reading costs one
// write bound, not one per piece.
bool ReaderLink::sendRequest(const QByteArray &text)
{
    const int length = int(text.size());
    const auto checksum = ByteToHex(CalcChecksum(text.constData(), length));
    const QByteArray frame = SOH + text + QByteArray(checksum.data(), 2) + CR;
    const bool taken = port_->write(frame.constData(), int(frame.size()));
    LogRequestFrame(frame, taken);
    return taken;
}

// Stores one received byte; true when it completes a frame.
bool ReaderLink::takeByte(char byte)
{
    if (byte == STX)
        rxCount_ = 0;
    rxBuffer_[rxCount_] = byte;
    rxCount_ = (rxCount_ + 1) % RxBufferSize;
    return byte == CR && rxBuffer_[0] == STX;
}

// The result, with its detail kept for the operator's messages.
LinkReply ReaderLink::ended(ExchangeDetail &detail, ExchangeEnd end, bool complete)
{
    detail.end = end;
    if (end != ExchangeEnd::NotSent)
        detail.received = QByteArray(rxBuffer_.data(), rxCount_);
    LogReplyFrame(detail);
    return {complete, rxCount_, replyText_, detail};
}

// A port whose device is gone ends the exchange at once with the device's words.
std::optional<LinkReply> ReaderLink::portFailed(ExchangeDetail &detail)
{
    detail.portFailure = port_->failure();
    if (detail.portFailure.isEmpty())
        return std::nullopt;
    // The request may still be in the driver; the device is gone, so the
    // failure is reported now.
    return ended(detail, ExchangeEnd::PortFailed, false);
}

// Reads until a complete frame, the end of the silence, a line that keeps
// sending past the budget or past the exchange's deadline, a failed device
// or a cancellation.
LinkReply ReaderLink::receive(ExchangeDetail &detail, qint64 byteBudget, std::uint32_t since)
{
    std::uint32_t last = since;
    for (;;) {
        if (cancel_.requested()) {
            port_->purgeOutput();
            return ended(detail, cancel_.interrupted() ? ExchangeEnd::Cancelled : ExchangeEnd::OutOfTime, false);
        }
        // Bytes that come just often enough to keep the silence short would
        // otherwise hold the wait for as long as the budget lasts. A reply
        // that ends exactly at the deadline is taken.
        if (std::uint32_t(clock_() - since) > detail.deadlineMs) {
            port_->purgeOutput();
            return ended(detail, ExchangeEnd::Overdue, false);
        }
        if (pending_.isEmpty()) {
            const LineChunk chunk = port_->read();
            // Telnet commands count against the budget; only line bytes end a silence.
            detail.lineBytes += chunk.lineBytes - chunk.data.size();
            pending_ = chunk.data;
        }
        if (!pending_.isEmpty()) {
            last = clock_();
            qsizetype used = 0;
            while (used < pending_.size()) {
                const char byte = pending_.at(used++);
                if (++detail.lineBytes > byteBudget) {
                    pending_.clear();
                    port_->purgeOutput();
                    return ended(detail, ExchangeEnd::Flooded, false);
                }
                detail.frameBytes = byte == STX ? 1 : detail.frameBytes + 1;
                if (takeByte(byte)) {
                    pending_.remove(0, used);
                    // A frame of exactly 1024 bytes wraps the count to 0: the zero
                    // byte lands on the STX and the reply is empty.
                    rxBuffer_[rxCount_] = 0;
                    replyText_ = QByteArray(rxBuffer_.data());
                    const bool good = CheckReply(rxBuffer_.data(), rxCount_);
                    LinkReply reply = ended(detail, good ? ExchangeEnd::Complete : ExchangeEnd::WrongChecksum, good);
                    reply.replyMs = good ? last - since : 0;
                    return reply;
                }
            }
            pending_.clear();
        } else if (auto failed = portFailed(detail)) {
            return *failed;
        } else if (detail.lineBytes > byteBudget) {
            port_->purgeOutput();
            return ended(detail, ExchangeEnd::Flooded, false);
        } else if (std::uint32_t(clock_() - last) > detail.timeoutMs) {
            // A silence of exactly the time-out does not end the wait. What
            // the driver still holds of the request would reach the card
            // after the failure was reported, so it goes.
            port_->purgeOutput();
            const bool frameBegun = rxCount_ > 0 && rxBuffer_[0] == STX;
            return ended(detail, frameBegun ? ExchangeEnd::CutOff : ExchangeEnd::Silence, false);
        }
    }
}

LinkReply ReaderLink::exchange(const QByteArray &text, unsigned timeoutMs, qint64 byteBudget, unsigned deadlineMs)
{
    ExchangeDetail detail{text, {}, ExchangeEnd::NotSent, timeoutMs, {}, 0, 0, deadlineMs};
    // The length travels in one byte, so a longer text cannot be framed.
    if (!port_ || text.isEmpty() || text.size() > 255)
        return ended(detail, ExchangeEnd::NotSent, false);
    if (auto failed = portFailed(detail))
        return *failed;
    if (cancel_.requested())
        return ended(detail, ExchangeEnd::NotSent, false);

    port_->purgeInput();
    pending_.clear();
    rxCount_ = 0;
    // A request the device did not take fails as silence does; its bytes are
    // gone, so none of them reach the card later.
    if (!sendRequest(text)) {
        if (auto failed = portFailed(detail))
            return *failed;
        return ended(detail, ExchangeEnd::NotSent, false);
    }
    return receive(detail, byteBudget, clock_());
}

LinkReply ReaderLink::receiveNext(unsigned timeoutMs, qint64 byteBudget, unsigned deadlineMs)
{
    ExchangeDetail detail{{}, {}, ExchangeEnd::NotSent, timeoutMs, {}, 0, 0, deadlineMs};
    if (!port_)
        return ended(detail, ExchangeEnd::NotSent, false);
    if (auto failed = portFailed(detail))
        return *failed;
    rxCount_ = 0;
    return receive(detail, byteBudget, clock_());
}

} // namespace kavrel::link
