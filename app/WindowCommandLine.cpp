#include "app/WindowCommandLine.h"

#include "Version.h"

#include <QCommandLineParser>

namespace kavrel::app {

namespace {

const QString HelpText
    = QStringLiteral("Usage: kavrel-m1 [OPTION]...\n"
                     "Open the KAVREL-M1 Read/Write Command window: link to a KAVREL-M1 reader on a\n"
                     "serial port and read and write blocks, keys and sectors of MIFARE Classic 4K cards.\n"
                     "\n"
                     "Options:\n"
                     "  -h, --help     show this help and exit\n"
                     "  -v, --version  show the version and exit\n"
                     "Qt's standard options (-platform, -style, -reverse, ...) are accepted as well.\n"
                     "\n"
                     "Exit status:\n"
                     "  0  the window was closed, or help or version was shown\n"
                     "  2  the command line holds an option or argument that the program does not know\n"
                     "\n"
                     "Settings: $XDG_CONFIG_HOME/TIRAX/KAVRELConfig.conf (by default\n"
                     "~/.config/TIRAX/KAVRELConfig.conf), shared with kavrel-m1-sim and kavrel-m1-cli.\n"
                     "A reader on a USB serial adapter needs membership of the 'dialout' group.\n"
                     "\n"
                     "Full documentation: man kavrel-m1\n");

QString refusal(const QString &what)
{
    return QStringLiteral("kavrel-m1: %1\nTry 'kavrel-m1 --help' for more information.\n").arg(what);
}

} // namespace

WindowCommandLine ReadWindowCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's own options are single-dash words (-platform, -stylesheet): read
    // them as one word each, never as a bundle of letters such as -h.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({help, version});
    const bool known = parser.parse(arguments);

    // Help and version win over anything else on the line, so they answer
    // even while Qt's own options are still in it.
    if (parser.isSet(help))
        return {WindowCommandLine::Request::ShowHelp, HelpText};
    if (parser.isSet(version))
        return {WindowCommandLine::Request::ShowVersion, QStringLiteral("kavrel-m1 %1\n").arg(KavrelVersion)};
    if (!known)
        return {WindowCommandLine::Request::Refuse, refusal(parser.errorText())};
    if (!parser.positionalArguments().isEmpty()) {
        return {WindowCommandLine::Request::Refuse,
                refusal(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst()))};
    }
    return {};
}

} // namespace kavrel::app
