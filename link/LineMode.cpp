#include "link/LineMode.h"

#include <QStringList>

namespace kavrel::link {

std::optional<LineMode> ParseLineMode(const QString &mode)
{
    const QStringList parts = mode.split(',');
    if (parts.size() != 4)
        return std::nullopt;

    LineMode line;
    bool baudOk = false, dataOk = false;
    line.baudRate = parts[0].trimmed().toInt(&baudOk);
    const int dataBits = parts[2].trimmed().toInt(&dataOk);
    const QString parity = parts[1].trimmed().toLower();
    const QString stopBits = parts[3].trimmed();
    if (!baudOk || line.baudRate <= 0 || !dataOk || dataBits < 5 || dataBits > 8)
        return std::nullopt;
    line.dataBits = static_cast<QSerialPort::DataBits>(dataBits);

    if (parity == "n")
        line.parity = QSerialPort::NoParity;
    else if (parity == "e")
        line.parity = QSerialPort::EvenParity;
    else if (parity == "o")
        line.parity = QSerialPort::OddParity;
    else
        return std::nullopt;

    if (stopBits == "1")
        line.stopBits = QSerialPort::OneStop;
    else if (stopBits == "2")
        line.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt;
    return line;
}

} // namespace kavrel::link
