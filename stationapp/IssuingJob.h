#pragma once

#include "station/StationIdentity.h"
#include "stationui/tiles/StationOptions.h"
#include "stationui/tiles/TileJob.h"

#include <QString>

namespace kavrel::stationapp {

// What a tile's card issuing job needs, as the station resolved it before
// the window opened.
struct IssuingJobSetup {
    QString device; // a device path or a URL
    stationui::StationOptions options;
    station::StationIdentity identity;
};

// A tile's job at an issuing desk: the card issuing job's batch on its
// reader (station::RunCardsOnDesk), card after card as they are laid, each
// told to the tile as it goes; the store's rows shared with every tile and
// station. The job ends when no row of the job is left, saying so.
class IssuingJob : public stationui::TileJob {
public:
    explicit IssuingJob(IssuingJobSetup setup)
        : setup_(std::move(setup))
    {}

    result::Check run(const link::Cancellation &cancel, stationui::TileEvents &events) override;

private:
    IssuingJobSetup setup_;
};

} // namespace kavrel::stationapp
