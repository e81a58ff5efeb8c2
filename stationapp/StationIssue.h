#pragma once

#include "result/Result.h"
#include "station/IssuePreparation.h"
#include "station/StationRecords.h"
#include "stationui/tiles/StationOptions.h"

namespace kavrel::stationapp {

// The card issuing job the options name, made ready for the tiles before
// anything is sent: read from the store with its template and fields, and
// its master key read from its file (the one given, else the one the job's
// fields name) and checked against the job's by its id. Refused, naming the
// job or the file, with records off too.
result::Result<station::PreparedIssue> PrepareStationIssue(station::StationRecords &records,
                                                           const stationui::StationOptions &options);

} // namespace kavrel::stationapp
