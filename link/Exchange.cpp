#include "Exchange.h"

#include "ComPort.h"
#include "Frame.h"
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
    return port.write(frame.constData(), int(frame.size()));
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

bool exchange(const QByteArray &text, std::uint32_t timeoutMs)
{
    ReaderPort *port = ComPortHandle();
    // The length travels in one byte, so a longer text cannot be framed.
    if (!port || text.isEmpty() || text.size() > 255)
        return false;

    port->purgeInput();
    RxCount = 0;
    // A request the device did not take fails as silence does; its bytes are
    // gone, so none of them reach the card later.
    if (!sendRequest(*port, text))
        return false;

    std::uint32_t last = TimeGetTime();
    for (;;) {
        char byte = 0;
        if (port->readByte(byte)) {
            last = TimeGetTime();
            if (takeByte(byte)) {
                // A frame of exactly 1024 bytes wraps RxCount to 0: the zero
                // byte lands on the STX and the reply is empty.
                RxBuffer[RxCount] = 0;
                ReplyText = QByteArray(RxBuffer.data());
                return CheckReply(RxBuffer.data(), RxCount);
            }
        } else if (std::uint32_t(TimeGetTime() - last) > timeoutMs) {
            // A silence of exactly the time-out does not end the wait. What
            // the driver still holds of the request would reach the card
            // after the failure was reported, so it goes.
            port->purgeOutput();
            return false;
        }
    }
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
