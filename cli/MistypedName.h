#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kavrel::cli {

// An option that a subcommand leaves out although its namesake takes it, and
// why: batch restore leaves out restore's --verbose, since a batch prints one
// line a card.
struct LeftOutOption {
    std::string subcommand; // "batch restore"
    std::string option;     // "--verbose"
    std::string why;
};

// The first word of the command line that names no subcommand or option at
// the level where it was typed, and the nearest name there when one is close:
// "unknown subcommand dumb; did you mean dump?". An option that belongs to
// another subcommand is named with it ("--log ... belongs to batch restore"),
// and one typed after a subcommand whose namesake takes it with that one
// ("--verbose ... belongs to the single restore, not to batch restore") and
// why, when leftOut says. None when every name is known.
std::optional<std::string> MistypedNameMessage(const CLI::App &app, const std::vector<std::string> &args,
                                               const std::vector<LeftOutOption> &leftOut = {});

// For a level that takes positional arguments beside its subcommands (ports
// takes device paths), a word there is only taken for a mistyped subcommand
// when one is near: "unknown subcommand assgin; did you mean assign?".
std::optional<std::string> NearSubcommandMessage(const CLI::App &level, const std::string &typed);

} // namespace kavrel::cli
