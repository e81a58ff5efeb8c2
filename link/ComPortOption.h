#pragma once

#include "link/LineMode.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <map>
#include <optional>
#include <set>

namespace kavrel::link {

// The client side of the telnet COM-PORT option (RFC 2217), as bytes in and
// bytes out: no socket here, so it is tested on byte tables.

namespace telnet {
inline constexpr char IAC = char(255);
inline constexpr char DONT = char(254);
inline constexpr char DO = char(253);
inline constexpr char WONT = char(252);
inline constexpr char WILL = char(251);
inline constexpr char SB = char(250);
inline constexpr char SE = char(240);
inline constexpr char Binary = char(0);
inline constexpr char SuppressGoAhead = char(3);
inline constexpr char ComPort = char(44);
} // namespace telnet

// Telnet command bytes as a QByteArray.
inline QByteArray TelnetBytes(std::initializer_list<char> bytes)
{
    return QByteArray(bytes.begin(), qsizetype(bytes.size()));
}

// The COM-PORT settings the client sends; the server answers each with the
// same number plus 100 and the value it took.
enum class ComPortSet { BaudRate = 1, DataSize = 2, Parity = 3, StopSize = 4, Control = 5 };

// Data for the line with every 0xFF doubled, as telnet carries it.
QByteArray TelnetEscaped(const QByteArray &data);

// WILL COM-PORT-OPTION and the five settings of the mode.
QByteArray ComPortRequests(const LineMode &mode);

// Splits what the server sends into line data and telnet commands, and
// answers the commands: COM-PORT, binary transmission and suppress-go-ahead
// are agreed to (the line carries 8-bit frames and no go-aheads), every other
// option is refused.
class TelnetReceiver {
public:
    struct Taken {
        QByteArray data;   // bytes from the line, unescaped
        QByteArray answer; // to send back to the server
    };
    Taken take(const QByteArray &bytes);

    // The value the server confirmed for a setting, as it sent it.
    std::optional<QByteArray> confirmed(ComPortSet setting) const;
    // True once the server said it will not do the COM-PORT option.
    bool comPortRefused() const { return comPortRefused_; }

private:
    enum class State { Data, Command, Option, Sub, SubCommand };
    void command(char verb, char option, QByteArray &answer);
    void subnegotiationEnded();

    State state_ = State::Data;
    char verb_ = 0;
    QByteArray sub_;
    std::set<std::pair<char, char>> answered_;
    std::map<int, QByteArray> confirmed_;
    bool comPortRefused_ = false;
};

// Why the confirmed settings are not the mode asked for ("baud rate 9600 in
// place of 115200"); empty when all five are confirmed as asked, nullopt
// while some are still unconfirmed.
std::optional<QString> ComPortMismatch(const TelnetReceiver &receiver, const LineMode &mode);

} // namespace kavrel::link
