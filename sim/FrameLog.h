#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

namespace kavrel::sim {

// One line of the frame log: the time, the direction ("in" or "out"), the
// bytes in hexadecimal and as text, with SOH, STX and CR named and other
// unprintable bytes shown as dots, then an optional note.
// "12:00:00.000 in  01 53 35 32 0D  <SOH>S52<CR>"
QString FrameLogLine(const QTime &time, const QString &direction, const QByteArray &bytes, const QString &note = {});

} // namespace kavrel::sim
