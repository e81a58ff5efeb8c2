#include "protocol/MaskedKeys.h"

#include "protocol/Commands.h"

namespace kavrel::protocol {

namespace {

constexpr char Stx = '\x02';
constexpr char Cr = '\r';
// STX, letter and status before the block digits; checksum and CR after them.
constexpr int BlockDigitsFrom = 4;
constexpr int FrameEndBytes = 3;
// 0-based, in a frame of the block reply's length: key A's digits, then,
// after the access bytes and the general-purpose byte, key B's.
constexpr int KeyDigitCount = 12;
constexpr int KeyAFrom = BlockDigitsFrom;
constexpr int KeyBFrom = BlockDigitsFrom + KeyDigitCount + 8;

void mask(QByteArray &bytes, qsizetype from, qsizetype count)
{
    for (qsizetype i = from; i < from + count && i < bytes.size(); ++i)
        bytes[i] = '*';
}

} // namespace

QByteArray MaskedKeys(const QByteArray &frame)
{
    if (frame.size() <= BlockDigitsFrom || frame.at(0) != Stx || (frame.at(1) != 'H' && frame.at(1) != 'I'))
        return frame;
    QByteArray shown = frame;
    if (frame.size() == BlockReplyLength) {
        mask(shown, KeyAFrom, KeyDigitCount);
        mask(shown, KeyBFrom, KeyDigitCount);
        return shown;
    }
    const qsizetype end = frame.endsWith(Cr) ? frame.size() - FrameEndBytes : frame.size();
    mask(shown, BlockDigitsFrom, end - BlockDigitsFrom);
    return shown;
}

} // namespace kavrel::protocol
