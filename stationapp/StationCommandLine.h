#pragma once

#include "stationui/tiles/StationOptions.h"

#include <QString>
#include <QStringList>

namespace kavrel::stationapp {

// What the station program's command line asks for, resolved with the
// settings: the readers (the command line's, else the settings'), the job
// and its files, and the names and store of the station's records.
struct StationCommandLine {
    enum class Request { OpenWindow, ShowHelp, ShowVersion, Refuse };

    Request request = Request::OpenWindow;
    // The help, the version line, or what was wrong, each ending in a newline.
    QString text;
    stationui::StationOptions options;
    // The readers came from the command line, so the settings keep them for the next start.
    bool readersGiven = false;
    // Refused for an option the program does not know, which may be one of
    // Qt's own until the application object has taken those out.
    bool unknownOption = false;

    // Answered before the application object exists, which needs a display:
    // the help, the version, or a refusal that no option of Qt's explains.
    bool answersAlone() const { return request != Request::OpenWindow && !unknownOption; }
};

// arguments holds the program name first, as QCoreApplication::arguments() does.
StationCommandLine ReadStationCommandLine(const QStringList &arguments);

} // namespace kavrel::stationapp
