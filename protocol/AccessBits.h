#pragma once

#include <QByteArray>

#include <cstdint>

// A sector trailer's access bytes 6-8 hold every access bit twice, once
// inverted. A card that finds the copies disagree blocks the sector for good.
bool AccessBytesConsistent(std::uint8_t byte6, std::uint8_t byte7, std::uint8_t byte8);

// The same test on the six hexadecimal digits of the three bytes; false when
// they are not six hexadecimal digits.
bool AccessBytesConsistent(const QByteArray &sixHexDigits);
