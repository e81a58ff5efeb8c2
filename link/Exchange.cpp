#include "Exchange.h"

#include "ComPort.h"
#include "Frame.h"
#include "LinkDiagnostics.h"
#include "MsClock.h"

#include <cstdint>

std::array<char, RxBufferSize> RxBuffer{};
int RxCount = 0;
QByteArray ReplyText;

namespace {

// The whole request in one write, so a device that stops reading costs one
// write bound, not one per piece.
bool sendRequest(ReaderPort &port, const QByteArray &text)
{
    const int length = int(text.size());
    const auto checksum = ByteToHex(CalcChecksum(text.constData(), length));
    const QByteArray frame = SOH + text + QByteArray(checksum.data(), 2) + CR;
    const bool taken = port.write(frame.constData(), int(frame.size()));
    LogRequestFrame(frame, taken);
    return taken;
}

// Stores one received byte; true when it completes a frame.
bool takeByte(char byte)
{
    if (byte == STX)
        RxCount = 0;
    RxBuffer[RxCount] = byte;
    RxCount = (RxCount + 1) % RxBufferSize;
    return byte == CR && RxBuffer[0] == STX;
}

// The result, with its detail kept for the operator's messages.
bool ended(ExchangeDetail &detail, ExchangeEnd end, bool result)
{
    detail.end = end;
    if (end != ExchangeEnd::NotSent)
        detail.received = QByteArray(RxBuffer.data(), RxCount);
    RecordExchange(detail);
    return result;
}

// A port whose device is gone ends the exchange at once with the device's words.
bool portFailed(ReaderPort &port, ExchangeDetail &detail)
{
    detail.portFailure = port.failure();
    if (detail.portFailure.isEmpty())
        return false;
    // The request may still be in the driver; the device is gone, so the
    // failure is reported now.
    ended(detail, ExchangeEnd::PortFailed, false);
    return true;
}

// Reads until a complete frame, the end of the silence, or a failed device.
bool receive(ReaderPort &port, ExchangeDetail &detail, std::uint32_t timeoutMs)
{
    std::uint32_t last = TimeGetTime();
    for (;;) {
        char byte = 0;
        if (port.readByte(byte)) {
            last = TimeGetTime();
            if (takeByte(byte)) {
                // A frame of exactly 1024 bytes wraps RxCount to 0: the zero
                // byte lands on the STX and the reply is empty.
                RxBuffer[RxCount] = 0;
                ReplyText = QByteArray(RxBuffer.data());
                const bool good = CheckReply(RxBuffer.data(), RxCount);
                return ended(detail, good ? ExchangeEnd::Complete : ExchangeEnd::WrongChecksum, good);
            }
        } else if (portFailed(port, detail)) {
            return false;
        } else if (std::uint32_t(TimeGetTime() - last) > timeoutMs) {
            // A silence of exactly the time-out does not end the wait. What
            // the driver still holds of the request would reach the card
            // after the failure was reported, so it goes.
            port.purgeOutput();
            const bool frameBegun = RxCount > 0 && RxBuffer[0] == STX;
            return ended(detail, frameBegun ? ExchangeEnd::CutOff : ExchangeEnd::Silence, false);
        }
    }
}

bool exchange(const QByteArray &text, std::uint32_t timeoutMs)
{
    ExchangeDetail detail{text, {}, ExchangeEnd::NotSent, timeoutMs, {}};
    ReaderPort *port = ComPortHandle();
    // The length travels in one byte, so a longer text cannot be framed.
    if (!port || text.isEmpty() || text.size() > 255)
        return ended(detail, ExchangeEnd::NotSent, false);
    if (portFailed(*port, detail))
        return false;

    port->purgeInput();
    RxCount = 0;
    // A request the device did not take fails as silence does; its bytes are
    // gone, so none of them reach the card later.
    if (!sendRequest(*port, text))
        return portFailed(*port, detail) ? false : ended(detail, ExchangeEnd::NotSent, false);
    return receive(*port, detail, timeoutMs);
}

} // namespace

bool SendCommand(const QByteArray &text)
{
    return exchange(text, ShortTimeoutMs);
}

bool SendLongCommand(const QByteArray &text)
{
    return exchange(text, LongTimeoutMs);
}

bool ReceiveNextReply(unsigned timeoutMs)
{
    ExchangeDetail detail{{}, {}, ExchangeEnd::NotSent, timeoutMs, {}};
    ReaderPort *port = ComPortHandle();
    if (!port)
        return ended(detail, ExchangeEnd::NotSent, false);
    if (portFailed(*port, detail))
        return false;
    RxCount = 0;
    return receive(*port, detail, timeoutMs);
}
