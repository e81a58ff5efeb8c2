// The frame and checksum functions against the frame rules written out here.
#include "fuzz/FuzzCheck.h"
#include "link/Frame.h"

#include <cstddef>
#include <cstdint>

using kavrel::link::ByteToHex;
using kavrel::link::CalcChecksum;
using kavrel::link::CheckReply;
using kavrel::link::CR;
using kavrel::link::ReplyFrame;
using kavrel::link::STX;

namespace {

char hexDigit(int value)
{
    return "0123456789ABCDEF"[value & 0x0F];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    const int length = int(size);

    std::uint8_t sum = 0x01;
    for (int i = 0; i < length; ++i)
        sum ^= data[i];
    FUZZ_CHECK(CalcChecksum(bytes, length) == sum);
    const auto hex = ByteToHex(sum);
    FUZZ_CHECK(hex[0] == hexDigit(sum >> 4) && hex[1] == hexDigit(sum));

    // A frame checks when the two characters before its last byte are the XOR
    // of everything before them, in upper-case hexadecimal.
    bool expected = false;
    if (length >= 4) {
        std::uint8_t frameSum = 0;
        for (int i = 0; i < length - 3; ++i)
            frameSum ^= data[i];
        expected = bytes[length - 3] == hexDigit(frameSum >> 4) && bytes[length - 2] == hexDigit(frameSum);
    }
    FUZZ_CHECK(CheckReply(bytes, length) == expected);

    const QByteArray reply = ReplyFrame(QByteArray(bytes, length));
    FUZZ_CHECK(reply.size() == length + 4 && reply.front() == STX && reply.back() == CR);
    FUZZ_CHECK(CheckReply(reply.constData(), int(reply.size())));
    return 0;
}
