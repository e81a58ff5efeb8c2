#pragma once

#include "card/CardGeometry.h"

#include <QByteArray>

namespace kavrel::card {

// Keys and blocks as the commands, the files and the window hold them: two
// hexadecimal digits a byte.

inline constexpr int KeyDigits = 2 * KeySize;
inline constexpr int BlockDigits = 2 * BlockSize;

bool IsHexDigit(char c);
// True when text is exactly digits hexadecimal digits (either case).
bool IsHexDigits(const QByteArray &text, int digits);

} // namespace kavrel::card
