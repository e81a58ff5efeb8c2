#include "CardImageFile.h"
#include "EmulatorServer.h"
#include "ProgramOptions.h"
#include "RunControl.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

void printLine(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void printError(const QString &message)
{
    std::fprintf(stderr, "kavrel-m1-sim: %s\n", qPrintable(message));
}

// Removes the link only while it still points at our device, so a link that
// someone else has put there since is left alone.
void removeLink(const QString &linkPath, const QString &device)
{
    if (!linkPath.isEmpty() && QFileInfo(linkPath).symLinkTarget() == device)
        QFile::remove(linkPath);
}

} // namespace

int main(int argc, char *argv[])
{
    const sigset_t controlSignals = BlockControlSignals();
    // A log reader that goes away must not kill the emulator.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);

    const ParsedCommandLine parsed = ParseCommandLine(app.arguments());
    if (parsed.showHelp) {
        std::fputs(qPrintable(parsed.helpText), stdout);
        return 0;
    }
    if (!parsed.error.isEmpty()) {
        printError(parsed.error + QStringLiteral("; see --help"));
        return 2;
    }
    ProgramOptions options = parsed.options;
    if (!options.cardFile.isEmpty()) {
        QString error;
        const auto card = LoadCardImage(options.cardFile, &error);
        if (!card) {
            printError(error);
            return 1;
        }
        options.emulator.card = *card;
    }
    if (options.log)
        options.emulator.frameLog = printLine;

    EmulatorServer server(options.emulator);
    if (!server.start()) {
        printError(QStringLiteral("cannot open a pseudo-terminal"));
        return 1;
    }
    const QString device = server.slavePath();
    if (!options.linkPath.isEmpty() && !QFile::link(device, options.linkPath)) {
        printError(QStringLiteral("cannot make the link %1").arg(options.linkPath));
        return 1;
    }
    if (options.comPort > 0)
        SetPortPathSetting(options.comPort, device);
    printLine(device);

    const bool stoppedBySignal = WaitForStop(server, controlSignals);
    if (!stoppedBySignal)
        printError(QStringLiteral("cannot watch for signals"));

    server.stop();
    if (options.comPort > 0)
        RemovePortPathSetting(options.comPort);
    removeLink(options.linkPath, device);
    if (!options.saveFile.isEmpty()) {
        QString error;
        if (!SaveCardImage(options.saveFile, server.card(), &error)) {
            printError(error);
            return 1;
        }
    }
    return stoppedBySignal ? 0 : 1;
}
