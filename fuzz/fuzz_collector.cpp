// The emulator's request collector: the frames it finds must not depend on how
// the bytes are split into reads, and no frame is longer than a request can be.
#include "fuzz/FuzzCheck.h"
#include "sim/RequestCollector.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

using kavrel::sim::RequestBody;
using kavrel::sim::RequestCollector;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto cutSeed = input.ConsumeIntegral<std::uint32_t>();
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));

    RequestCollector whole;
    const QList<QByteArray> atOnce = whole.take(bytes);

    RequestCollector pieces;
    QList<QByteArray> split;
    std::uint32_t state = cutSeed | 1;
    for (qsizetype at = 0; at < bytes.size();) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const qsizetype piece = qsizetype(state % 17);
        split += pieces.take(bytes.mid(at, piece));
        at += piece;
    }
    FUZZ_CHECK(split == atOnce);

    for (const QByteArray &frame : atOnce) {
        FUZZ_CHECK(frame.size() >= 2 && frame.size() <= RequestCollector::MaxFrameSize);
        FUZZ_CHECK(frame.front() == 0x01 && frame.back() == 0x0D);
        FUZZ_CHECK(frame.count('\x01') == 1 && frame.count('\x0D') == 1);
        if (const auto body = RequestBody(frame))
            FUZZ_CHECK(body->size() == frame.size() - 4);
    }
    return 0;
}
