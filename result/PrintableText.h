#pragma once

#include <QByteArray>
#include <QString>

namespace kavrel::result {

// Text from outside (a store row, a file line, a reply, a name from the
// system) as a terminal or a message may show it: a control character (C0,
// DEL, C1, the ESC that starts an escape sequence) as \xHH, and a character
// that changes how the text around it is shown (direction marks, line and
// paragraph separators, invisible formatting) as \u{HHHH}. Any other text,
// letters of every script too, is shown as it is.
QString PrintableText(const QString &text);

// Bytes of a line that speaks ASCII (a reader's reply) as a message may show
// them: printable ASCII as it is, every other byte as \xHH.
QString PrintableBytes(const QByteArray &bytes);

// The position (0-based, in characters, not UTF-16 units) of the first
// character that PrintableText would not show as it is; -1 when there is none.
qsizetype FirstUnprintable(const QString &text);

} // namespace kavrel::result
