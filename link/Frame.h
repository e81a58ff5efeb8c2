#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace kavrel::link {

// The reader's wire frame: a control byte (SOH from us, STX from the reader),
// the text, an XOR checksum as two upper-case hexadecimal characters, CR.

inline constexpr char SOH = 0x01;
inline constexpr char STX = 0x02;
inline constexpr char CR = 0x0D;

// 0x01 (the SOH) XOR each of the first length bytes of text.
std::uint8_t CalcChecksum(const char *text, int length);

// High four bits first, upper case only.
std::array<char, 2> ByteToHex(std::uint8_t value);

// The checksum a whole frame of length bytes should carry: the XOR of every
// byte before its two checksum characters, the control byte included.
std::uint8_t FrameChecksum(const char *frame, int length);

// True when the two characters before the last byte are the hexadecimal XOR of
// every byte before them, the control byte included. The same rule holds for a
// request frame, whose checksum starts from its SOH.
bool CheckReply(const char *frame, int length);

// A reply frame around body, as the reader sends it.
QByteArray ReplyFrame(const QByteArray &body);

// Frame bytes as text, the control bytes named and any other byte that is
// no printable ASCII as a dot: "<SOH>S52<CR>".
QString FrameText(const QByteArray &bytes);
// The same bytes in hexadecimal, then as text, as the frames category and
// the emulator's log show them: "01 53 35 32 0D  <SOH>S52<CR>"; "(nothing)"
// for no bytes.
QString FrameBytesText(const QByteArray &bytes);

} // namespace kavrel::link
