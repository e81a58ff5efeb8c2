#pragma once

#include <QSerialPort>
#include <QString>

#include <optional>

namespace kavrel::link {

// A mode text in the form of the Windows mode command: "115200,n,8,1" is
// 115200 baud, no parity, 8 data bits, 1 stop bit. It names no handshake.
struct LineMode {
    qint32 baudRate = 115200;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

std::optional<LineMode> ParseLineMode(const QString &mode);

} // namespace kavrel::link
