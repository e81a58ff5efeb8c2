#include "sim/FrameLog.h"

#include "link/Frame.h"

using kavrel::link::CR;
using kavrel::link::SOH;
using kavrel::link::STX;

namespace kavrel::sim {

namespace {

QString asText(const QByteArray &bytes)
{
    QString text;
    for (char byte : bytes) {
        if (byte == SOH)
            text += QStringLiteral("<SOH>");
        else if (byte == STX)
            text += QStringLiteral("<STX>");
        else if (byte == CR)
            text += QStringLiteral("<CR>");
        else
            text += byte >= 0x20 && byte <= 0x7E ? QChar::fromLatin1(byte) : QChar(u'.');
    }
    return text;
}

} // namespace

QString FrameLogLine(const QTime &time, const QString &direction, const QByteArray &bytes, const QString &note)
{
    QString line = QStringLiteral("%1 %2 %3  %4")
                       .arg(time.toString(QStringLiteral("HH:mm:ss.zzz")), direction.leftJustified(3),
                            QString::fromLatin1(bytes.toHex(' ').toUpper()), asText(bytes));
    if (!note.isEmpty())
        line += QStringLiteral("  (%1)").arg(note);
    return line;
}

} // namespace kavrel::sim
