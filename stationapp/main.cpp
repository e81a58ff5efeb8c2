#include "result/ExitStatus.h"
#include "stationapp/StationCommandLine.h"
#include "stationapp/StationProgram.h"

#include <QApplication>

#include <cstdio>

using kavrel::result::ExitDone;
using kavrel::result::ExitUsage;
using kavrel::stationapp::ReadStationCommandLine;
using kavrel::stationapp::RunStation;
using kavrel::stationapp::StationCommandLine;

int main(int argc, char *argv[])
{
    // --help, --version and a command line that is refused whatever Qt takes
    // of it answer before the application object exists, which needs a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const auto early = ReadStationCommandLine(arguments); early.answersAlone()) {
        const bool refused = early.request == StationCommandLine::Request::Refuse;
        std::fputs(qPrintable(early.text), refused ? stderr : stdout);
        return refused ? ExitUsage : ExitDone;
    }
    QApplication application(argc, argv);
    return RunStation(QCoreApplication::arguments());
}
