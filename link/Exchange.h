#pragma once

#include <QByteArray>

#include <array>

// One command out, one reply back, on the open port. The reply stays behind for
// the caller: RxCount is the frame's length with its STX and CR, ReplyText the
// frame as text up to its first zero byte.

inline constexpr int RxBufferSize = 1024;
inline constexpr unsigned ShortTimeoutMs = 300;
inline constexpr unsigned LongTimeoutMs = 2000;

extern std::array<char, RxBufferSize> RxBuffer;
extern int RxCount;
extern QByteArray ReplyText;

// True only for a complete reply frame whose checksum matches. The wait ends
// when the line has been silent for longer than the time-out (300 ms, or
// 2000 ms for the sector reads); bytes that keep coming keep it going.
bool SendCommand(const QByteArray &text);
bool SendLongCommand(const QByteArray &text);

// The next reply frame on the line, without purging or sending anything: for
// dropping the late replies to requests given up on, until the one asked for
// comes. The same rules as SendCommand otherwise.
bool ReceiveNextReply(unsigned timeoutMs);
