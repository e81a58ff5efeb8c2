#pragma once

#include <QString>
#include <QStringList>

namespace kavrel::config {

// What the station window keeps for its next start, in the settings file's
// [Station] group: the readers as the operator gave them and the kind of job.

enum class StationMode { Test, Issue };

// "test", "issue".
QString StationModeName(StationMode mode);

struct StationSettings {
    // Station/Readers: device paths, COM numbers or URLs, as written; the
    // station parses them when it takes them up.
    QStringList readers;
    // Station/Mode; Test when missing or neither name.
    StationMode mode = StationMode::Test;
    // Station/IssueJob: the issuing job's file; empty when none was given.
    QString issueJob;
};

StationSettings LoadStationSettings();
// Whether the file took the settings; when it did not (a read-only folder),
// it keeps what it held.
[[nodiscard]] bool SaveStationSettings(const StationSettings &settings);

} // namespace kavrel::config
