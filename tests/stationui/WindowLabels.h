#pragma once

#include "stationui/StationWindow.h"

#include <QLabel>
#include <QString>

// What the station window shows, as an operator reads it.

// The verdict label of the tile-th tile (from 1).
inline QLabel *VerdictOf(kavrel::stationui::StationWindow &window, int tile)
{
    return window.findChild<QWidget *>(QStringLiteral("tile%1").arg(tile))->findChild<QLabel *>("verdict");
}

// The yield view's figure of that name.
inline QString FigureOf(kavrel::stationui::StationWindow &window, const char *name)
{
    return window.findChild<QLabel *>(name)->text();
}
