#include "card/JsonKeyLine.h"

namespace kavrel::card {

int LineAtOffset(const QByteArray &contents, qsizetype offset)
{
    return int(contents.left(offset).count('\n')) + 1;
}

int JsonKeyLine(const QByteArray &contents, const QByteArray &section, const QString &key)
{
    const qsizetype from = section.isEmpty() ? 0 : contents.indexOf('"' + section + '"');
    if (from < 0)
        return 0;
    const qsizetype at = contents.indexOf('"' + key.toUtf8() + '"', from + section.size());
    return at < 0 ? 0 : LineAtOffset(contents, at);
}

} // namespace kavrel::card
