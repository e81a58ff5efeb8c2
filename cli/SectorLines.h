#pragma once

#include "card/FixedBytes.h"

#include <QJsonObject>
#include <QList>

namespace kavrel::cli {

class Output;

// Prints a sector's data blocks, one line each ("sector 1 block 0 (4): ..."),
// and gives them as {"sector": 1, "blocks": [{"block": 4, "data": "..."}]}.
QJsonObject ShowSector(const Output &out, int sector, const QList<card::Block> &blocks);

} // namespace kavrel::cli
