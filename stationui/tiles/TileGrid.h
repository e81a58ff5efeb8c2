#pragma once

#include <QSize>

namespace kavrel::stationui {

struct GridShape {
    int columns = 1;
    int rows = 1;
};

// The columns and rows that give tiles tiles of the largest size in area,
// each tile 4:3 at its largest (a verdict reads best on a tile wider than it
// is tall); on a tie, the fewer rows.
GridShape GridFor(int tiles, QSize area);

} // namespace kavrel::stationui
