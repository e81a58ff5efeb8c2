#pragma once

#include "stationui/StationWindow.h"

namespace kavrel::stationapp {

// The tile of one reader: its rules from the options, a unit's history from
// the records store, and the job the station runs on it.
stationui::TileSetup MakeTileSetup(const stationui::StationReader &reader, const stationui::StationOptions &options);

} // namespace kavrel::stationapp
