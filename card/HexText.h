#pragma once

#include "card/CardGeometry.h"

#include <QByteArray>
#include <QString>

#include <optional>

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

// What keeps text from being exactly the hexadecimal digits a field holds:
// the first character that is none, with its column, or else how many
// characters there are. It holds none of the digits, since they may be a key's.
struct HexDigitsFault {
    int length = 0; // the text's characters
    // The first character that is no hexadecimal digit; none when each one is
    // and only the length is wrong.
    std::optional<char> character;
    int column = 0; // the character's, counted from the column the text starts at

    bool operator==(const HexDigitsFault &) const = default;
};
// None when text is exactly digits hexadecimal digits; firstColumn is the
// column of its line the text starts at.
std::optional<HexDigitsFault> FindHexDigitsFault(const QByteArray &text, int digits, int firstColumn = 1);
// "\";\" at column 13 is not a hexadecimal digit", else "13 digits".
QString HexDigitsFaultText(const HexDigitsFault &fault);

} // namespace kavrel::card
