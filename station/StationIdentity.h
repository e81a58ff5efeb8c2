#pragma once

#include <QString>

namespace kavrel::station {

// Who a job's records and reports name: the station, its operator and the
// program that did the job ("kavrel-m1-cli 0.1"). Each front end resolves
// them (StationChoice.h) before the job starts.
struct StationIdentity {
    QString station;
    QString operatorName;
    QString tool;
};

} // namespace kavrel::station
