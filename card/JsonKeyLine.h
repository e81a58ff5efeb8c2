#pragma once

#include <QByteArray>
#include <QString>

namespace kavrel::card {

// Qt's JSON classes keep no positions, so a refusal's line is found in the
// text.

// The line, counted from 1, that a byte offset of the text lies on.
int LineAtOffset(const QByteArray &contents, qsizetype offset);

// The line where "key" first appears after "section" (anywhere when section
// is empty); 0 when it does not.
int JsonKeyLine(const QByteArray &contents, const QByteArray &section, const QString &key);

} // namespace kavrel::card
