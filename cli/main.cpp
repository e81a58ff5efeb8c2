#include "Version.h"
#include "cli/CliApp.h"
#include "cli/CommonOptions.h"
#include "cli/FrameTrace.h"
#include "cli/Output.h"
#include "cli/Subcommands.h"
#include "result/ExitStatus.h"

#include <QCoreApplication>

using kavrel::cli::CliRun;
using kavrel::cli::EnableFrameTrace;
using kavrel::cli::Output;
using kavrel::result::Check;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    CLI::App app{"kavrel-m1-cli: the KAVREL-M1 reader and its MIFARE Classic 4K cards from the command line",
                 "kavrel-m1-cli"};
    CliRun run;
    SetupApp(app, run);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        return ReportParseError(app, run, error, std::vector<std::string>(argv + 1, argv + argc));
    }
    if (run.common.trace)
        EnableFrameTrace();
    Output out(run.common.json, QString::fromStdString(run.command));
    const Check result = run.run(out);
    if (!result.ok() && !result.message().isEmpty())
        out.error(result.message());
    return out.finish(ExitStatusOf(result));
}
