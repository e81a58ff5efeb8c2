// The command exchange fed by a scripted line on a fake clock, against a small
// model of the framing rules written out here: the result, the frame's count
// and its text must agree with the model's. One link serves every input, so
// each input starts with the text the one before left.
#include "fuzz/FuzzCheck.h"
#include "link/Frame.h"
#include "link/ReaderLink.h"
#include "tests/link/ScriptedPort.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using kavrel::link::ByteBudget;
using kavrel::link::Cancellation;
using kavrel::link::CR;
using kavrel::link::LinkReply;
using kavrel::link::LongestFrame;
using kavrel::link::LongTimeoutMs;
using kavrel::link::OpenedPort;
using kavrel::link::ReaderLink;
using kavrel::link::RxBufferSize;
using kavrel::link::ShortTimeoutMs;
using kavrel::link::STX;

namespace {

struct Arrival {
    std::uint32_t at;
    char byte;
};

struct Expected {
    bool frameEnded = false;
    bool result = false;
    int rxCount = 0;
    QByteArray replyText;
};

char hexDigit(int value)
{
    return "0123456789ABCDEF"[value & 0x0F];
}

bool checksumMatches(const QByteArray &frame)
{
    if (frame.size() < 4)
        return false;
    std::uint8_t sum = 0;
    for (qsizetype i = 0; i < frame.size() - 3; ++i)
        sum ^= std::uint8_t(frame[i]);
    return frame[frame.size() - 3] == hexDigit(sum >> 4) && frame[frame.size() - 2] == hexDigit(sum);
}

// Bytes are read in arrival order; the wait fails when the next byte comes
// more than the time-out after the last one read (or after the start), or
// more than the deadline after the start. A CR
// ends a frame that began with an STX, unless more than 1024 bytes have come
// since that STX, which wrapped the buffer over it.
Expected model(const std::vector<Arrival> &arrivals, std::uint32_t timeoutMs, std::uint32_t deadlineMs,
               const QByteArray &before)
{
    Expected expected{false, false, 0, before};
    std::uint32_t now = 0;
    std::uint32_t last = 0;
    QByteArray sinceStx;
    bool stxSeen = false;
    qsizetype count = 0;
    for (const Arrival &arrival : arrivals) {
        if (arrival.at > now) {
            if (arrival.at - last > timeoutMs || arrival.at > deadlineMs) {
                expected.rxCount = int(count % RxBufferSize);
                return expected;
            }
            now = arrival.at;
        }
        last = now;
        if (arrival.byte == STX) {
            stxSeen = true;
            sinceStx.clear();
            count = 0;
        }
        sinceStx += arrival.byte;
        ++count;
        if (arrival.byte == CR && stxSeen && count <= RxBufferSize) {
            expected.frameEnded = true;
            expected.rxCount = int(count % RxBufferSize);
            // The text ends at the frame's first zero byte; a frame of exactly
            // 1024 bytes has its zero written over the STX.
            const qsizetype zero = sinceStx.indexOf('\0');
            expected.replyText = count == RxBufferSize ? QByteArray() : zero < 0 ? sinceStx : sinceStx.left(zero);
            expected.result = count < RxBufferSize && checksumMatches(sinceStx);
            return expected;
        }
    }
    expected.rxCount = int(count % RxBufferSize);
    return expected;
}

FakeLine line;
QByteArray previousText;

ReaderLink &link()
{
    static ReaderLink scripted(
        [](const QString &, const QString &, const Cancellation &) {
            return OpenedPort{std::make_unique<ScriptedPort>(line), {}};
        },
        [] { return line.now; });
    return scripted;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FUZZ_CHECK(!link().open("scripted"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    line = FakeLine{};
    line.takesWrites = input.ConsumeIntegralInRange<int>(0, 15) != 0;
    const bool longCommand = input.ConsumeBool();
    const std::uint32_t timeoutMs = longCommand ? LongTimeoutMs : ShortTimeoutMs;
    const std::uint32_t deadlineMs = input.ConsumeIntegralInRange<std::uint32_t>(0, 4 * LongTimeoutMs);

    // Each arrival: a gap after the one before it, then a byte. Framing bytes
    // come often enough to make whole frames.
    std::vector<Arrival> arrivals;
    std::uint32_t at = 0;
    while (input.remaining_bytes() > 1 && arrivals.size() < 1200) {
        const auto gapChoice = input.ConsumeIntegral<std::uint8_t>();
        at += gapChoice < 200 ? 0 : gapChoice < 252 ? gapChoice - 199 : timeoutMs - 2 + gapChoice % 4;
        const auto byte = input.ConsumeIntegral<std::uint8_t>();
        const char value = byte < 8 ? STX : byte < 16 ? CR : byte < 18 ? '\0' : char(byte);
        arrivals.push_back({at, value});
    }
    for (const Arrival &arrival : arrivals)
        line.arrive(arrival.at, QByteArray(1, arrival.byte));

    const QByteArray before = previousText;
    const LinkReply reply = link().exchange("S", timeoutMs, ByteBudget(LongestFrame), deadlineMs);
    previousText = reply.text;

    if (!line.takesWrites) {
        FUZZ_CHECK(!reply.complete && reply.rxCount == 0 && reply.text == before && line.emptyReads == 0);
        return 0;
    }
    FUZZ_CHECK(line.written() == QByteArray::fromHex("015335320D"));
    const Expected expected = model(arrivals, timeoutMs, deadlineMs, before);
    FUZZ_CHECK(reply.complete == expected.result);
    FUZZ_CHECK(reply.rxCount == expected.rxCount);
    FUZZ_CHECK(reply.text == expected.replyText);
    FUZZ_CHECK((line.outputPurges == 1) == !expected.frameEnded);
    return 0;
}
