#include "ui/operations/Addressing.h"

#include "card/CardGeometry.h"

using kavrel::card::BlocksInSector;

namespace kavrel::operations {

QStringList BlockListItems(int sector)
{
    QStringList items;
    for (int block = 0; block < BlocksInSector(sector); ++block)
        items.append(QStringLiteral("%1").arg(block, 2, 10, QLatin1Char('0')));
    return items;
}

int ListNumber(const QString &item)
{
    return item.toInt();
}

} // namespace kavrel::operations
