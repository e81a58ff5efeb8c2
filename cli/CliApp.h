#pragma once

#include "cli/CommonOptions.h"

namespace kavrel::cli {

// The whole command line: shared options (before or after the subcommand), every subcommand, --version and the
// help's footer with the exit statuses.
void SetupApp(CLI::App &app, CliRun &run);

// Help and --version print on standard output and give 0; any other parse
// error prints on standard error (and as a JSON document with --json) and
// gives the usage status 2. A mistyped subcommand or option in args (the
// arguments after the program's name) is named with the nearest known name,
// also when --help or --version follows it.
int ReportParseError(const CLI::App &app, const CliRun &run, const CLI::ParseError &error,
                     const std::vector<std::string> &args);

} // namespace kavrel::cli
