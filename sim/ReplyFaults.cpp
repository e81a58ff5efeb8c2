#include "sim/ReplyFaults.h"

#include "link/Frame.h"

using kavrel::link::ByteToHex;
using kavrel::link::ReplyFrame;

namespace kavrel::sim {

namespace {

// Line noise holds no STX, which would start a frame, but a CR and a zero byte,
// which a receiver must take in its stride.
constexpr char NoisePattern[] = {0x00, char(0xFF), 0x0D, 0x55, 0x7E, char(0x80)};

QByteArray noise(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += NoisePattern[i % sizeof NoisePattern];
    return bytes;
}

void spoilChecksum(QByteArray &frame)
{
    const qsizetype at = frame.size() - 3;
    const auto right = static_cast<std::uint8_t>(QByteArray::fromHex(frame.mid(at, 2))[0]);
    const auto wrong = ByteToHex(static_cast<std::uint8_t>(~right));
    frame[at] = wrong[0];
    frame[at + 1] = wrong[1];
}

} // namespace

QByteArray ReplyBytes(const QByteArray &requestFrame, const ReaderReply &reply, const ReplyFaults &faults)
{
    ReaderReply sent = reply;
    if (!faults.status.isEmpty() && sent.status == ReaderStatus::Ok)
        sent.status = faults.status;
    QByteArray frame = ReplyFrame(sent.body());
    if (faults.badChecksum)
        spoilChecksum(frame);
    return (faults.echo ? requestFrame : QByteArray()) + noise(faults.noiseBytes) + frame;
}

} // namespace kavrel::sim
