#pragma once

#include <QStringList>

namespace kavrel::stationapp {

// The station program once its application object is made: reads the
// command line and the settings, opens the window (the set-up dialog first
// when no reader is known), starts every tile and runs until the window
// closes or SIGINT, SIGTERM or SIGHUP closes it. The exit status.
int RunStation(const QStringList &arguments);

} // namespace kavrel::stationapp
