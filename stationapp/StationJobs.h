#pragma once

#include "station/StationIdentity.h"
#include "stationui/StationWindow.h"

namespace kavrel::stationapp {

// Who the station's records and reports name: the station, its operator and this program.
station::StationIdentity StationIdentityOf(const stationui::StationOptions &options);

// The tile of one reader: its rules from the options, a unit's history from
// the records store, and the job the station runs on it.
stationui::TileSetup MakeTileSetup(const stationui::StationReader &reader, const stationui::StationOptions &options);

} // namespace kavrel::stationapp
