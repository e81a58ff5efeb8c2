#include "app/GuardedApplication.h"
#include "app/WindowCommandLine.h"
#include "result/ExitStatus.h"
#include "ui/AlsaTone.h"
#include "ui/CloseOnSignals.h"
#include "ui/ErrorBox.h"
#include "ui/TfrmMain.h"

#include <cstdio>

using kavrel::app::GuardedApplication;
using kavrel::app::ReadWindowCommandLine;
using kavrel::app::WindowCommandLine;
using kavrel::result::ExitDone;
using kavrel::result::ExitUsage;
using kavrel::ui::AlsaTone;
using kavrel::ui::CloseOnSignals;
using kavrel::ui::ShowCurrentException;
using kavrel::ui::TfrmMain;

namespace {

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version answer before the application object exists,
    // because that object needs a display.
    const WindowCommandLine early = ReadWindowCommandLine(argumentsOf(argc, argv));
    if (early.answersAlone()) {
        std::fputs(qPrintable(early.text), stdout);
        return ExitDone;
    }

    GuardedApplication application(argc, argv);
    // The application object has taken Qt's own options out: the rest must be ours.
    const WindowCommandLine commandLine = ReadWindowCommandLine(QCoreApplication::arguments());
    if (commandLine.request == WindowCommandLine::Request::Refuse) {
        std::fputs(qPrintable(commandLine.text), stderr);
        return ExitUsage;
    }
    // The desktop matches the window to its menu entry kavrel-m1.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("kavrel-m1"));

    try {
        AlsaTone tone;
        TfrmMain frmMain(tone);
        CloseOnSignals closeOnSignals(frmMain);
        frmMain.show();
        application.exec();
    } catch (...) {
        ShowCurrentException();
    }
    return ExitDone;
}
