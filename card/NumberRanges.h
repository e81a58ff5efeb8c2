#pragma once

#include <QList>
#include <QString>

namespace kavrel::card {

// Block or sector numbers in ascending order as ranges: "0-4, 6, 8-39".
QString NumberRanges(const QList<int> &numbers);

// The numbers after the word that fits how many they are: "block 20",
// "blocks 20-23, 30".
QString NamedRanges(const QString &one, const QString &many, const QList<int> &numbers);

// first to last after the word that fits: "sector 39", "sectors 5-39".
QString NamedRange(const QString &one, const QString &many, int first, int last);

} // namespace kavrel::card
