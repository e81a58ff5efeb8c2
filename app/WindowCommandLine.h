#pragma once

#include <QString>
#include <QStringList>

namespace kavrel::app {

// What the window program's command line asks for. Its own options are only
// --help and --version; Qt's standard options (-platform, -style, ...) are
// taken out by the application object before the rest is judged.
struct WindowCommandLine {
    enum class Request { OpenWindow, ShowHelp, ShowVersion, Refuse };

    Request request = Request::OpenWindow;
    // The help, the version line, or what was wrong, each ending in a newline.
    QString text;

    // Help and version are answered on standard output without a window.
    bool answersAlone() const { return request == Request::ShowHelp || request == Request::ShowVersion; }
};

// arguments holds the program name first, as QCoreApplication::arguments() does.
WindowCommandLine ReadWindowCommandLine(const QStringList &arguments);

} // namespace kavrel::app
