#pragma once

#include "config/StationSettings.h"
#include "records/StoreUrl.h"
#include "station/ModuleTestPlan.h"
#include "stationui/tiles/StationReader.h"

#include <QList>
#include <QString>

namespace kavrel::stationui {

// What the station runs, resolved from its command line and the settings
// before the window opens.
struct StationOptions {
    QList<StationReader> readers;
    config::StationMode mode = config::StationMode::Test;
    // Test: the limits and the reference card, read from their files; the
    // reports each unit is added to (empty: none).
    station::ModuleTestPlan plan;
    QString jsonLinesReport;
    QString junitReport;
    bool scan = false;
    int retests = 2;
    // Issue: the job's file.
    QString issueJob;
    QString station;
    QString operatorName;
    records::StoreUrl records;
    // The yield of every station that shares the store, not this one's alone.
    bool line = false;

    bool issuing() const { return mode == config::StationMode::Issue; }
};

} // namespace kavrel::stationui
