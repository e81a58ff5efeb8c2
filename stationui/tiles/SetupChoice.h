#pragma once

#include "config/StationSettings.h"
#include "result/Result.h"

#include <QString>
#include <QStringList>

namespace kavrel::stationui {

// The set-up dialog's fields as the operator filled them in.
struct SetupFields {
    QStringList readers; // one a field; empty fields are left out
    config::StationMode mode = config::StationMode::Test;
    QString issueJob;
};

// The settings the fields make, or what is wrong with them: readers as the
// station takes them (StationReader.h), and a job file to issue.
result::Result<config::StationSettings> SettingsFromFields(const SetupFields &fields);

} // namespace kavrel::stationui
