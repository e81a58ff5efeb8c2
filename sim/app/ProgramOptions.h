#pragma once

#include "sim/EmulatorOptions.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kavrel::sim {

// What the kavrel-m1-sim command line asks for.
struct ProgramOptions {
    EmulatorOptions emulator;
    QString cardFile;              // dump file to load in place of a fresh card
    std::optional<QByteArray> uid; // --uid, when given
    QString saveFile;              // where the card goes after every change and on exit
    int comPort = 0;               // 0: no settings entry
    QString comUrl;                // --served-at: the URL written for COM n in place of the device
    QString linkPath;              // empty: no symbolic link
    bool log = false;
};

struct ParsedCommandLine {
    ProgramOptions options;
    bool showHelp = false;
    bool showVersion = false;
    QString error; // set when the command line is wrong; one line, no full stop
    QString helpText;
};

// Parses the arguments, program name first.
ParsedCommandLine ParseCommandLine(const QStringList &arguments);

} // namespace kavrel::sim
