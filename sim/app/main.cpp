#include "Version.h"
#include "config/Settings.h"
#include "files/RegularFile.h"
#include "result/ExitStatus.h"
#include "sim/CardFile.h"
#include "sim/EmulatorServer.h"
#include "sim/app/ComPortEntry.h"
#include "sim/app/DeviceLink.h"
#include "sim/app/LogPrinter.h"
#include "sim/app/ProgramOptions.h"
#include "sim/app/RunControl.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <unistd.h>

using kavrel::card::CardImage;
using kavrel::card::DumpLoad;
using kavrel::config::SettingsFilePath;
using kavrel::files::CheckRegularFile;
using kavrel::files::FileUse;
using kavrel::result::Check;
using kavrel::result::ExitDone;
using kavrel::result::ExitRefused;
using kavrel::result::ExitUsage;
using kavrel::sim::BlockControlSignals;
using kavrel::sim::Card;
using kavrel::sim::ClockSeed;
using kavrel::sim::ComPortTaken;
using kavrel::sim::DefaultUid;
using kavrel::sim::EmulatorServer;
using kavrel::sim::LogPrinter;
using kavrel::sim::MakeDeviceLink;
using kavrel::sim::ModuleFaults;
using kavrel::sim::ParseCommandLine;
using kavrel::sim::ParsedCommandLine;
using kavrel::sim::ProgramOptions;
using kavrel::sim::ReadCardFile;
using kavrel::sim::ReleaseComPortEntry;
using kavrel::sim::RemoveDeviceLink;
using kavrel::sim::TakeComPortEntry;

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

// A flaky field without a seed takes one from the clock and says which, so
// that a run whose misses found a fault can be repeated.
void seedFlakyField(ModuleFaults &faults)
{
    if (faults.flakyFieldPercent == 0 || faults.seed)
        return;
    faults.seed = ClockSeed();
    printError(
        QStringLiteral("--flaky-field: seed %1, from the clock; --seed %1 repeats these misses").arg(*faults.seed));
}

// Everything that reads or checks files comes before the control signals are
// blocked, so until serving starts SIGINT and SIGTERM end the program at once.
bool prepareFiles(ProgramOptions &options)
{
    if (!options.cardFile.isEmpty()) {
        const DumpLoad loaded = ReadCardFile(options.cardFile);
        if (!loaded.ok()) {
            printError(loaded.message());
            return false;
        }
        const CardImage &dump = loaded.value();
        // Block 0 is the maker's: a file that holds any of it keeps its own UID.
        if (options.uid && dump.blockTouched(0)) {
            printError(QStringLiteral("--uid %1: %2 holds block 0, which has the card's UID; leave out --uid")
                           .arg(QString::fromLatin1(options.uid->toHex().toUpper()), options.cardFile));
            return false;
        }
        options.emulator.card = Card(dump, options.uid.value_or(DefaultUid));
    }
    if (options.saveFile.isEmpty())
        return true;
    const Check target = CheckRegularFile(options.saveFile, FileUse::Replace);
    if (!target.ok())
        printError(QStringLiteral("--save: %1").arg(target.message()));
    return target.ok();
}

} // namespace

int main(int argc, char *argv[])
{
    // A log reader that goes away must not kill the emulator.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);

    const ParsedCommandLine parsed = ParseCommandLine(app.arguments());
    if (parsed.showHelp) {
        std::fputs(qPrintable(parsed.helpText), stdout);
        return ExitDone;
    }
    if (parsed.showVersion) {
        printLine(QStringLiteral("kavrel-m1-sim %1").arg(QLatin1String(KavrelVersion)));
        return ExitDone;
    }
    if (!parsed.error.isEmpty()) {
        printError(parsed.error + QStringLiteral("; see --help"));
        return ExitUsage;
    }
    ProgramOptions options = parsed.options;
    if (!prepareFiles(options))
        return ExitRefused;
    seedFlakyField(options.emulator.module);

    const sigset_t controlSignals = BlockControlSignals();
    std::unique_ptr<LogPrinter> log;
    if (options.log) {
        log = std::make_unique<LogPrinter>(STDOUT_FILENO);
        options.emulator.frameLog = [printer = log.get()](const QString &line) { printer->print(line); };
    }
    // Saved after every change, before the reply confirms it, so a program
    // killed outright loses nothing it has confirmed.
    if (!options.saveFile.isEmpty()) {
        options.emulator.cardChanged = [path = options.saveFile](const Card &card) {
            if (const Check saved = SaveCardFile(path, card); !saved.ok())
                printError(saved.message());
        };
    }

    EmulatorServer server(options.emulator);
    if (!server.start()) {
        printError(QStringLiteral("cannot open a pseudo-terminal"));
        return ExitRefused;
    }
    const QString device = server.slavePath();
    if (!options.linkPath.isEmpty()) {
        if (const Check linked = MakeDeviceLink(options.linkPath, device); !linked.ok()) {
            printError(linked.message());
            return ExitRefused;
        }
    }
    const QString comValue = options.comUrl.isEmpty() ? device : options.comUrl;
    if (options.comPort > 0) {
        const ComPortTaken taken = TakeComPortEntry(options.comPort, comValue);
        if (!taken.written)
            printError(QStringLiteral("cannot write Ports/COM%1 into %2; the window will not find the emulator there")
                           .arg(options.comPort)
                           .arg(SettingsFilePath()));
        else if (!taken.note.isEmpty())
            printError(taken.note);
    }
    printLine(device);

    const bool stoppedBySignal = WaitForStop(server, controlSignals, options.uid.value_or(DefaultUid));
    if (!stoppedBySignal)
        printError(QStringLiteral("cannot watch for signals"));

    server.stop();
    log.reset();
    if (options.comPort > 0 && !ReleaseComPortEntry(options.comPort, comValue))
        printError(QStringLiteral("cannot remove Ports/COM%1 from %2; remove it by hand")
                       .arg(options.comPort)
                       .arg(SettingsFilePath()));
    RemoveDeviceLink(options.linkPath, device);
    if (!options.saveFile.isEmpty()) {
        if (const Check saved = SaveCardFile(options.saveFile, server.card()); !saved.ok()) {
            printError(saved.message());
            return ExitRefused;
        }
    }
    return stoppedBySignal ? ExitDone : ExitRefused;
}
