#include "protocol/Fields.h"

QByteArray AddressText(int number)
{
    return QByteArray::number(number, 16).toUpper().rightJustified(2, '0');
}
