#include "protocol/Fields.h"

namespace kavrel::protocol {

QByteArray AddressText(int number)
{
    return QByteArray::number(number, 16).toUpper().rightJustified(2, '0');
}

} // namespace kavrel::protocol
