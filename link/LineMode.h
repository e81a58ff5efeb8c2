#pragma once

#include <QSerialPort>
#include <QString>

#include <optional>

namespace kavrel::link {

// A serial line's settings as one value: speed, parity, data bits, stop bits
// and flow control. The texts that name a line are made from such a value.
struct LineMode {
    qint32 baudRate = 115200;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;

    bool operator==(const LineMode &) const = default;
};

// The reader's line: 115200 baud, no parity, 8 data bits, 1 stop bit, no
// flow control.
inline constexpr LineMode ReaderLineMode{};

// The line as messages name it: "115200 8N1", with the flow control after
// it when there is one ("9600 7E2 RTS/CTS").
QString LineModeText(const LineMode &mode);

// The form of the Windows mode command, "115200,n,8,1": 115200 baud, no
// parity, 8 data bits, 1 stop bit. It names no flow control.
QString ModeCommandText(const LineMode &mode);
// Such a text as a line without flow control; none for any other text.
std::optional<LineMode> ParseLineMode(const QString &mode);
// Why a port does not open on a text ParseLineMode refuses.
QString LineModeRefusal(const QString &mode);

} // namespace kavrel::link
