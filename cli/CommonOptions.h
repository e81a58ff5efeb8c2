#pragma once

#include "cli/MistypedName.h"
#include "result/Result.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kavrel::cli {

class Output;

// The options every subcommand shares; they stand before or after the subcommand.
struct CommonOptions {
    int com = 0;
    std::string port;
    std::string key;
    std::vector<std::string> keyFiles;
    bool json = false;
    bool trace = false;
    std::string format;
    std::string records;      // a store URL; empty for the Records setting, else the default store
    std::string station;      // empty for the host name
    std::string operatorName; // empty for the login name
};

// What the command line chose: the shared options and the subcommand to run
// once parsing is over (set by the subcommand's callback). A run ends done or
// with the failure that decides its exit status (ExitStatusOf). leftOut: the
// options subcommands leave out that their namesakes take, for the message
// when one is typed there.
struct CliRun {
    CommonOptions common;
    std::string command;
    std::function<result::Check(Output &)> run;
    std::vector<LeftOutOption> leftOut;
};

void SetupCommonOptions(CLI::App &app, CommonOptions &options);

// Each subcommand binds the fields of its own options struct and, when it is
// chosen, sets run.run; the callback keeps the struct alive.
template<typename Options, typename Runner>
void ChooseOnCallback(CLI::App *sub, CliRun &run, std::shared_ptr<Options> options, Runner runner)
{
    sub->callback([sub, &run, options, runner] {
        // "ports assign" runs its own callback before that of "ports".
        if (!sub->get_subcommands().empty())
            return;
        const CLI::App *parent = sub->get_parent();
        run.command = parent && parent->get_parent() ? parent->get_name() + " " + sub->get_name() : sub->get_name();
        run.run = [&run, options, runner](Output &out) { return runner(*options, run.common, out); };
    });
}

} // namespace kavrel::cli
