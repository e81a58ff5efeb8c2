#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <optional>

// A line of the emulator's frame log taken apart:
// "12:00:00.000 in  01 53 35 32 0D  <SOH>S52<CR>" is a request frame of 5 bytes.
struct LoggedFrame {
    bool request = false; // "in": from the program to the reader
    QByteArray bytes;     // the whole frame, SOH or STX to CR

    // A request's command text, between the SOH and the checksum.
    QByteArray body() const { return request && bytes.size() >= 4 ? bytes.mid(1, bytes.size() - 4) : QByteArray(); }
};

// None for a line that is no frame (a note of dropped lines).
inline std::optional<LoggedFrame> ParseFrameLogLine(const QString &line)
{
    // The direction, then the bytes in hexadecimal up to the two spaces before the text.
    static const QRegularExpression shape(QStringLiteral(R"(^\S+ (in|out) +([0-9A-F]{2}(?: [0-9A-F]{2})*))"));
    const QRegularExpressionMatch match = shape.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return LoggedFrame{match.captured(1) == QLatin1String("in"), QByteArray::fromHex(match.captured(2).toLatin1())};
}
