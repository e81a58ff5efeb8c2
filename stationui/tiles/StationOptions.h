#pragma once

#include "config/StationSettings.h"
#include "records/StoreUrl.h"
#include "stationui/tiles/StationReader.h"

#include <QList>
#include <QString>

namespace kavrel::stationui {

// What the station runs, resolved from its command line and the settings
// before the window opens.
struct StationOptions {
    QList<StationReader> readers;
    config::StationMode mode = config::StationMode::Test;
    // Test: the reference card's dump, the limits, the reports (empty: none).
    QString reference;
    QString limits;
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
