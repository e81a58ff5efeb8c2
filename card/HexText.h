#pragma once

#include "card/CardGeometry.h"

#include <QByteArray>
#include <QString>

namespace kavrel::card {

// Keys and blocks as the commands, the files and the window hold them: two
// hexadecimal digits a byte.

inline constexpr int KeyDigits = 2 * KeySize;
inline constexpr int BlockDigits = 2 * BlockSize;

bool IsHexDigit(char c);
// True when text is exactly digits hexadecimal digits (either case).
bool IsHexDigits(const QByteArray &text, int digits);

// One character of a line that should hold digits, as a message quotes it:
// "G", or "\x1B" for a byte that is no printable ASCII.
QString QuotedCharacter(char c);

// What keeps text from being exactly digits hexadecimal digits, in words that
// show none of its digits, since it may be a key: the first character that is
// none and its column ("\";\" at column 13 is not a hexadecimal digit", text
// starting at firstColumn of its line), else how many digits it has
// ("13 digits"). Empty when text is exactly that.
QString HexDigitsFault(const QByteArray &text, int digits, int firstColumn = 1);

} // namespace kavrel::card
