#pragma once

#include "config/StationSettings.h"
#include "records/StoreUrl.h"
#include "station/IssuePreparation.h"
#include "station/ModuleTestPlan.h"
#include "stationui/tiles/StationReader.h"

#include <QList>
#include <QString>

#include <optional>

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
    // Issue: the card issuing job's name in the records store, and the job
    // as it was read for it before the window opened, master key and all
    // (none when the set-up dialog named another job since); the master key
    // file given (empty: the one the job's fields name), the switches, and
    // the log each card is added to (empty: none).
    QString issueJob;
    std::optional<station::PreparedIssue> issue;
    QString masterKeyFile;
    station::IssueSwitches issueSwitches;
    QString issueLog;
    QString station;
    QString operatorName;
    records::StoreUrl records;
    // The yield of every station that shares the store, not this one's alone.
    bool line = false;

    bool issuing() const { return mode == config::StationMode::Issue; }
};

} // namespace kavrel::stationui
