#pragma once

#include "result/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kavrel::stationui {

// A station runs up to this many readers at once, one tile each.
inline constexpr int MaxReaders = 8;

// One reader of the station, as the operator gave it and as a job opens it.
struct StationReader {
    QString given;  // "3", "/dev/ttyUSB0", "rfc2217://fixture-2:4001"
    QString device; // a device path or a URL: a COM number's device (config/ComPorts)
};

// A COM number (1-20), a URL (tcp://, rfc2217://) or a device path; a URL
// that is no good or a text with a control character is refused with what
// is wrong.
result::Result<StationReader> ParseStationReader(const QString &text);

// One to MaxReaders readers, none of them twice (by device); the first one
// refused names its place ("reader 3: ...").
result::Result<QList<StationReader>> ParseStationReaders(const QStringList &texts);

// The readers as the operator gave them, for the settings file.
QStringList GivenTexts(const QList<StationReader> &readers);

} // namespace kavrel::stationui
