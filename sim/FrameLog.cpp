#include "sim/FrameLog.h"

#include "link/Frame.h"

using kavrel::link::FrameBytesText;

namespace kavrel::sim {

QString FrameLogLine(const QTime &time, const QString &direction, const QByteArray &bytes, const QString &note)
{
    QString line
        = QStringLiteral("%1 %2 %3")
              .arg(time.toString(QStringLiteral("HH:mm:ss.zzz")), direction.leftJustified(3), FrameBytesText(bytes));
    if (!note.isEmpty())
        line += QStringLiteral("  (%1)").arg(note);
    return line;
}

} // namespace kavrel::sim
