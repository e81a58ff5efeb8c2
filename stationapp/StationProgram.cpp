#include "stationapp/StationProgram.h"

#include "config/SettingsFile.h"
#include "config/StationSettings.h"
#include "result/ExitStatus.h"
#include "stationapp/StationCommandLine.h"
#include "stationapp/StationJobs.h"
#include "stationui/SetupDialog.h"
#include "stationui/StationWindow.h"
#include "ui/CloseOnSignals.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

using kavrel::config::LoadStationSettings;
using kavrel::config::SaveStationSettings;
using kavrel::config::SettingsFilePath;
using kavrel::config::StationSettings;
using kavrel::result::ExitDone;
using kavrel::result::ExitUsage;
using kavrel::stationui::GivenTexts;
using kavrel::stationui::ParseStationReaders;
using kavrel::stationui::SetupDialog;
using kavrel::stationui::StationOptions;
using kavrel::stationui::StationWindow;
using kavrel::ui::CloseOnSignals;

namespace kavrel::stationapp {

namespace {

// Readers given on the command line are the ones of the next start too.
void keepReaders(const StationOptions &options)
{
    const StationSettings settings{GivenTexts(options.readers), options.mode, options.issueJob};
    if (!SaveStationSettings(settings))
        std::fprintf(stderr, "kavrel-m1-station: %s cannot be written; the readers are not kept for the next start\n",
                     qPrintable(SettingsFilePath()));
}

// With no reader known, the operator names them first; false when the dialog was closed.
bool askForReaders(StationOptions &options)
{
    SetupDialog dialog(LoadStationSettings());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const auto readers = ParseStationReaders(dialog.settings().readers);
    if (!readers.ok())
        return false;
    options.readers = readers.value();
    options.mode = dialog.settings().mode;
    options.issueJob = dialog.settings().issueJob;
    return true;
}

} // namespace

int RunStation(const QStringList &arguments)
{
    StationCommandLine commandLine = ReadStationCommandLine(arguments);
    if (commandLine.request == StationCommandLine::Request::Refuse) {
        std::fputs(qPrintable(commandLine.text), stderr);
        return ExitUsage;
    }
    // The desktop matches the window to its menu entry kavrel-m1-station.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("kavrel-m1-station"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kavrel-m1-station.png")));
    StationOptions &options = commandLine.options;
    if (commandLine.readersGiven)
        keepReaders(options);
    if (options.readers.isEmpty() && !askForReaders(options))
        return ExitDone;

    StationWindow window(options, MakeTileSetup);
    CloseOnSignals closeOnSignals(window);
    window.show();
    window.startAll();
    QApplication::exec();
    return ExitDone;
}

} // namespace kavrel::stationapp
