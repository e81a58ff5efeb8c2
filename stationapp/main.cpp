#include "result/ExitStatus.h"
#include "stationapp/StationCommandLine.h"
#include "stationapp/StationProgram.h"

#include <QApplication>

#include <cstdio>

using kavrel::result::ExitDone;
using kavrel::stationapp::ReadStationCommandLine;
using kavrel::stationapp::RunStation;

int main(int argc, char *argv[])
{
    // --help and --version answer before the application object exists, which needs a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const auto early = ReadStationCommandLine(arguments); early.answersAlone()) {
        std::fputs(qPrintable(early.text), stdout);
        return ExitDone;
    }
    QApplication application(argc, argv);
    return RunStation(QCoreApplication::arguments());
}
