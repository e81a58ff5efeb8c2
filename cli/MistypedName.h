#pragma once

#include "cli/Namespace.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kavrel::cli {

// The first word of the command line that names no subcommand or option at
// the level where it was typed, and the nearest name there when one is close:
// "unknown subcommand dumb; did you mean dump?". An option that belongs to
// another subcommand is named with it ("--log ... belongs to batch restore").
// None when every name is known.
std::optional<std::string> MistypedNameMessage(const CLI::App &app, const std::vector<std::string> &args);

// For a level that takes positional arguments beside its subcommands (ports
// takes device paths), a word there is only taken for a mistyped subcommand
// when one is near: "unknown subcommand assgin; did you mean assign?".
std::optional<std::string> NearSubcommandMessage(const CLI::App &level, const std::string &typed);

} // namespace kavrel::cli
