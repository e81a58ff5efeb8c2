#include "link/Frame.h"

namespace kavrel::link {

namespace {

std::uint8_t xorOf(std::uint8_t start, const char *bytes, int length)
{
    for (int i = 0; i < length; ++i)
        start ^= static_cast<std::uint8_t>(bytes[i]);
    return start;
}

} // namespace

std::uint8_t CalcChecksum(const char *text, int length)
{
    return xorOf(SOH, text, length);
}

std::array<char, 2> ByteToHex(std::uint8_t value)
{
    const auto digit = [](int v) { return static_cast<char>(v < 10 ? 0x30 + v : 0x37 + v); };
    return {digit(value >> 4), digit(value & 0x0F)};
}

std::uint8_t FrameChecksum(const char *frame, int length)
{
    return xorOf(0, frame, length < 3 ? 0 : length - 3);
}

bool CheckReply(const char *frame, int length)
{
    if (length < 4)
        return false;
    const auto hex = ByteToHex(FrameChecksum(frame, length));
    return hex[0] == frame[length - 3] && hex[1] == frame[length - 2];
}

QByteArray ReplyFrame(const QByteArray &body)
{
    const auto hex = ByteToHex(xorOf(STX, body.constData(), int(body.size())));
    return STX + body + QByteArray(hex.data(), 2) + CR;
}

QString FrameText(const QByteArray &bytes)
{
    QString text;
    for (const char byte : bytes) {
        switch (byte) {
        case SOH:
            text += QStringLiteral("<SOH>");
            break;
        case STX:
            text += QStringLiteral("<STX>");
            break;
        case CR:
            text += QStringLiteral("<CR>");
            break;
        default:
            text += byte >= 0x20 && byte < 0x7F ? QChar::fromLatin1(byte) : QChar(u'.');
        }
    }
    return text;
}

QString FrameBytesText(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("(nothing)");
    return QString::fromLatin1(bytes.toHex(' ').toUpper()) + QStringLiteral("  ") + FrameText(bytes);
}

} // namespace kavrel::link
