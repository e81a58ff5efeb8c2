#include "link/ComPortOption.h"

#include <QStringList>
#include <QtEndian>

#include <array>

namespace kavrel::link {

namespace {

using namespace telnet;

constexpr int ServerReply = 100;

char parityCode(QSerialPort::Parity parity)
{
    switch (parity) {
    case QSerialPort::OddParity:
        return 2;
    case QSerialPort::EvenParity:
        return 3;
    case QSerialPort::MarkParity:
        return 4;
    case QSerialPort::SpaceParity:
        return 5;
    default:
        return 1;
    }
}

char stopCode(QSerialPort::StopBits stopBits)
{
    switch (stopBits) {
    case QSerialPort::TwoStop:
        return 2;
    case QSerialPort::OneAndHalfStop:
        return 3;
    default:
        return 1;
    }
}

char flowCode(QSerialPort::FlowControl flowControl)
{
    switch (flowControl) {
    case QSerialPort::SoftwareControl:
        return 2;
    case QSerialPort::HardwareControl:
        return 3;
    default:
        return 1;
    }
}

QByteArray baudBytes(qint32 baud)
{
    QByteArray bytes(4, 0);
    qToBigEndian(quint32(baud), bytes.data());
    return bytes;
}

QByteArray setting(ComPortSet which, const QByteArray &value)
{
    return TelnetBytes({IAC, SB, ComPort, char(which)}) + TelnetEscaped(value) + TelnetBytes({IAC, SE});
}

// The settings as the server should confirm them, with their names.
struct Expected {
    ComPortSet setting;
    QByteArray value;
    const char *name;
};

std::array<Expected, 5> expectedSettings(const LineMode &mode)
{
    return {{{ComPortSet::BaudRate, baudBytes(mode.baudRate), "baud rate"},
             {ComPortSet::DataSize, QByteArray(1, char(mode.dataBits)), "data bits"},
             {ComPortSet::Parity, QByteArray(1, parityCode(mode.parity)), "parity code"},
             {ComPortSet::StopSize, QByteArray(1, stopCode(mode.stopBits)), "stop bits code"},
             {ComPortSet::Control, QByteArray(1, flowCode(mode.flowControl)), "flow control code"}}};
}

QString valueText(ComPortSet setting, const QByteArray &value)
{
    if (setting == ComPortSet::BaudRate && value.size() == 4)
        return QString::number(qFromBigEndian<quint32>(value.constData()));
    QStringList bytes;
    for (char byte : value)
        bytes.append(QString::number(uchar(byte)));
    return bytes.join(' ');
}

} // namespace

QByteArray TelnetEscaped(const QByteArray &data)
{
    QByteArray escaped;
    escaped.reserve(data.size());
    for (char byte : data) {
        escaped += byte;
        if (byte == IAC)
            escaped += IAC;
    }
    return escaped;
}

QByteArray ComPortRequests(const LineMode &mode)
{
    QByteArray requests = TelnetBytes({IAC, WILL, ComPort});
    for (const Expected &wanted : expectedSettings(mode))
        requests += setting(wanted.setting, wanted.value);
    return requests;
}

TelnetReceiver::Taken TelnetReceiver::take(const QByteArray &bytes)
{
    Taken taken;
    for (char byte : bytes) {
        switch (state_) {
        case State::Data:
            if (byte == IAC)
                state_ = State::Command;
            else
                taken.data += byte;
            break;
        case State::Command:
            state_ = State::Data;
            if (byte == IAC) {
                taken.data += IAC;
            } else if (byte == WILL || byte == WONT || byte == DO || byte == DONT) {
                verb_ = byte;
                state_ = State::Option;
            } else if (byte == SB) {
                sub_.clear();
                state_ = State::Sub;
            }
            // Any other command (NOP, go-ahead, a stray SE) carries nothing
            // for the line.
            break;
        case State::Option:
            command(verb_, byte, taken.answer);
            state_ = State::Data;
            break;
        case State::Sub:
            if (byte == IAC)
                state_ = State::SubCommand;
            else
                sub_ += byte;
            break;
        case State::SubCommand:
            if (byte == IAC) {
                sub_ += IAC;
                state_ = State::Sub;
            } else {
                // IAC SE ends it; anything else after IAC breaks it off too.
                subnegotiationEnded();
                state_ = State::Data;
            }
            break;
        }
    }
    return taken;
}

void TelnetReceiver::command(char verb, char option, QByteArray &answer)
{
    const bool agreed = option == ComPort || option == Binary || option == SuppressGoAhead;
    if (option == ComPort && (verb == DONT || verb == WONT))
        comPortRefused_ = true;
    char reply = 0;
    if (verb == DO)
        reply = agreed ? WILL : WONT;
    else if (verb == WILL)
        reply = agreed ? DO : DONT;
    // WONT and DONT need no answer: this side never wants what they stop.
    // WILL COM-PORT went out with the requests; a DO for it is their answer.
    if (reply == 0 || (option == ComPort && verb == DO))
        return;
    // Each option is answered once, so two agreeing sides do not loop.
    if (!answered_.insert({reply, option}).second)
        return;
    answer += TelnetBytes({IAC, reply, option});
}

void TelnetReceiver::subnegotiationEnded()
{
    if (sub_.size() < 2 || sub_.at(0) != ComPort)
        return;
    const int code = uchar(sub_.at(1)) - ServerReply;
    if (code >= int(ComPortSet::BaudRate) && code <= int(ComPortSet::Control))
        confirmed_[code] = sub_.mid(2);
}

std::optional<QByteArray> TelnetReceiver::confirmed(ComPortSet setting) const
{
    const auto found = confirmed_.find(int(setting));
    if (found == confirmed_.end())
        return std::nullopt;
    return found->second;
}

std::optional<QString> ComPortMismatch(const TelnetReceiver &receiver, const LineMode &mode)
{
    QStringList wrong;
    for (const Expected &wanted : expectedSettings(mode)) {
        const auto got = receiver.confirmed(wanted.setting);
        if (!got)
            return std::nullopt;
        if (*got != wanted.value)
            wrong.append(QStringLiteral("%1 %2 in place of %3")
                             .arg(QLatin1String(wanted.name), valueText(wanted.setting, *got),
                                  valueText(wanted.setting, wanted.value)));
    }
    return wrong.join(QStringLiteral(", "));
}

} // namespace kavrel::link
