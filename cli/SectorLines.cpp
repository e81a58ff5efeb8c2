#include "cli/SectorLines.h"

#include "card/CardGeometry.h"
#include "cli/Output.h"

#include <QJsonArray>

using kavrel::card::Block;
using kavrel::card::BlockAddress;

namespace kavrel::cli {

QJsonObject ShowSector(const Output &out, int sector, const QList<Block> &blocks)
{
    QJsonArray list;
    for (int b = 0; b < blocks.size(); ++b) {
        const int block = BlockAddress(sector, 0) + b;
        const QString data = QString::fromLatin1(blocks[b].hex());
        out.line(QStringLiteral("sector %1 block %2 (%3): %4").arg(sector).arg(b).arg(block).arg(data));
        list.append(QJsonObject{{"block", block}, {"data", data}});
    }
    return {{"sector", sector}, {"blocks", list}};
}

} // namespace kavrel::cli
