#pragma once

#include "records/StoreUrl.h"
#include "station/ModuleTestPlan.h"
#include "station/StationIdentity.h"
#include "stationui/tiles/TileJob.h"

#include <QString>

namespace kavrel::stationapp {

// What a tile's module test needs, as the station resolved it before the
// window opened.
struct FixtureJobSetup {
    QString device; // a device path or a URL
    station::ModuleTestPlan plan;
    QString jsonLinesReport;
    QString junitReport;
    records::StoreUrl records;
    station::StationIdentity identity;
};

// A tile's job on a production line: unit after unit on its reader's
// fixture (station::RunUnitsOnFixture), each told to the tile as it goes,
// with its records in a store the job opens for itself.
class FixtureJob : public stationui::TileJob {
public:
    explicit FixtureJob(FixtureJobSetup setup)
        : setup_(std::move(setup))
    {}

    result::Check run(const link::Cancellation &cancel, stationui::TileEvents &events) override;

private:
    FixtureJobSetup setup_;
};

} // namespace kavrel::stationapp
