#pragma once

#include <QByteArray>

namespace kavrel::protocol {

// A block address, sector number or sector count on the wire: upper-case
// hexadecimal, at least two digits ("00" to "FF" for 0 to 255).
QByteArray AddressText(int number);

} // namespace kavrel::protocol
