#pragma once

#include <QString>
#include <QStringList>

namespace kavrel::result {

// The words of messages that count things, for every part that words one.

// "1 card done", "2 cards done".
inline QString Counted(qsizetype count, const QString &one, const QString &many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

// The items after the word that fits how many they are: "card 0D000031",
// "cards 0D000031, 0D000032". Numbers go to NamedRanges (card/NumberRanges.h).
inline QString Listed(const QString &one, const QString &many, const QStringList &items)
{
    return (items.size() == 1 ? one : many) + QLatin1Char(' ') + items.join(QStringLiteral(", "));
}

} // namespace kavrel::result
