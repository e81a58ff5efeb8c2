#include "stationui/tiles/TileGrid.h"

#include <algorithm>

namespace kavrel::stationui {

GridShape GridFor(int tiles, QSize area)
{
    const int count = std::max(tiles, 1);
    const double width = std::max(area.width(), 1);
    const double height = std::max(area.height(), 1);
    GridShape best;
    double bestScale = -1;
    for (int columns = 1; columns <= count; ++columns) {
        const int rows = (count + columns - 1) / columns;
        // The scale of the largest 4:3 box that fits a cell.
        const double scale = std::min(width / columns / 4, height / rows / 3);
        if (scale >= bestScale * 0.9999) {
            best = {columns, rows};
            bestScale = scale;
        }
    }
    return best;
}

} // namespace kavrel::stationui
