#include "Exchange.h"

#include "ComPort.h"
#include "Frame.h"
#include "MsClock.h"

#include <cstdint>

std::array<char, RxBufferSize> RxBuffer{};
int RxCount = 0;
QByteArray ReplyText;

namespace {

void sendByte(ReaderPort &port, char byte)
{
    port.write(&byte, 1);
}

void sendRequest(ReaderPort &port, const QByteArray &text)
{
    const int length = int(text.size());
    const auto checksum = ByteToHex(CalcChecksum(text.constData(), length));
    sendByte(port, SOH);
    port.write(text.constData(), length);
    sendByte(port, checksum[0]);
    sendByte(port, checksum[1]);
    sendByte(port, CR);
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
    sendRequest(*port, text);

    RxCount = 0;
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
            // A silence of exactly the time-out does not end the wait.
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
