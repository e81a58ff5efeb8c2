#include "card/NumberRanges.h"

#include <QStringList>

namespace kavrel::card {

QString NumberRanges(const QList<int> &numbers)
{
    QStringList parts;
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        parts.append(i == j ? QString::number(numbers[i]) : QStringLiteral("%1-%2").arg(numbers[i]).arg(numbers[j]));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

QString NamedRanges(const QString &one, const QString &many, const QList<int> &numbers)
{
    return (numbers.size() == 1 ? one : many) + QLatin1Char(' ') + NumberRanges(numbers);
}

QString NamedRange(const QString &one, const QString &many, int first, int last)
{
    QList<int> numbers;
    for (int number = first; number <= last; ++number)
        numbers.append(number);
    return NamedRanges(one, many, numbers);
}

} // namespace kavrel::card
