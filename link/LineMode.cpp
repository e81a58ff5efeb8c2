#include "link/LineMode.h"

#include <QStringList>

#include <algorithm>
#include <iterator>
#include <utility>

namespace kavrel::link {

namespace {

// The parities by their letters in the mode command, lower case.
constexpr std::pair<char, QSerialPort::Parity> Parities[] = {{'n', QSerialPort::NoParity},
                                                             {'e', QSerialPort::EvenParity},
                                                             {'o', QSerialPort::OddParity},
                                                             {'m', QSerialPort::MarkParity},
                                                             {'s', QSerialPort::SpaceParity}};

char parityLetter(QSerialPort::Parity parity)
{
    for (const auto &[letter, named] : Parities)
        if (named == parity)
            return letter;
    return '?';
}

QString stopBitsText(QSerialPort::StopBits stopBits)
{
    switch (stopBits) {
    case QSerialPort::OneStop:
        return QStringLiteral("1");
    case QSerialPort::OneAndHalfStop:
        return QStringLiteral("1.5");
    case QSerialPort::TwoStop:
        return QStringLiteral("2");
    }
    return QStringLiteral("?");
}

QString flowControlText(QSerialPort::FlowControl flowControl)
{
    switch (flowControl) {
    case QSerialPort::NoFlowControl:
        return {};
    case QSerialPort::HardwareControl:
        return QStringLiteral(" RTS/CTS");
    case QSerialPort::SoftwareControl:
        return QStringLiteral(" XON/XOFF");
    }
    return {};
}

} // namespace

QString LineModeText(const LineMode &mode)
{
    return QStringLiteral("%1 %2%3%4%5")
        .arg(mode.baudRate)
        .arg(int(mode.dataBits))
        .arg(QChar::fromLatin1(parityLetter(mode.parity)).toUpper())
        .arg(stopBitsText(mode.stopBits), flowControlText(mode.flowControl));
}

QString ModeCommandText(const LineMode &mode)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(mode.baudRate)
        .arg(QChar::fromLatin1(parityLetter(mode.parity)))
        .arg(int(mode.dataBits))
        .arg(stopBitsText(mode.stopBits));
}

QString LineModeRefusal(const QString &mode)
{
    return QStringLiteral("\"%1\" is no line mode such as \"%2\"").arg(mode, ModeCommandText(ReaderLineMode));
}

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

    const auto named = std::find_if(std::cbegin(Parities), std::cend(Parities), [&](const auto &entry) {
        return parity.size() == 1 && parity.at(0) == QLatin1Char(entry.first);
    });
    if (named == std::cend(Parities))
        return std::nullopt;
    line.parity = named->second;

    if (stopBits == "1")
        line.stopBits = QSerialPort::OneStop;
    else if (stopBits == "2")
        line.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt;
    return line;
}

} // namespace kavrel::link
