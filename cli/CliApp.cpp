#include "cli/CliApp.h"

#include "Version.h"
#include "cli/MistypedName.h"
#include "cli/Output.h"
#include "cli/Subcommands.h"
#include "config/ComPorts.h"
#include "config/Settings.h"
#include "result/ExitStatus.h"

using kavrel::config::ComPortRange;
using kavrel::config::SettingsFilePath;
using kavrel::result::ExitUsage;

namespace kavrel::cli {

namespace {

// The settings path is the one in use, so the footer is made at start.
std::string footer()
{
    return QStringLiteral(R"(Examples:
  kavrel-m1-cli ports --probe
  kavrel-m1-cli --port /dev/ttyUSB0 info
  kavrel-m1-cli --com 3 read 1:0
  kavrel-m1-cli --keys my.keys dump card.mct
  kavrel-m1-cli --keys my.keys restore --dry-run card.mct
  kavrel-m1-cli --json keys
  kavrel-m1-cli show card.mct
  kavrel-m1-cli acl FF0780
  kavrel-m1-cli batch restore --log cards.csv template.json
  kavrel-m1-cli issue create badges --template master.json --fields fields.json --data employees.csv
  kavrel-m1-cli selftest --reference reference.json --report units.jsonl

Without --com or --port, the port of the last successful link is used: the
ScanCommNo setting in the settings file (%1).
The window and the tool write it once the reader answered: --com N writes N,
--port PATH the COM port whose device PATH is (nothing for another PATH).
A ScanCommNo outside %2 (or no number) is said, and COM 1 is used.

Exit status:
  0  done (selftest: the unit passed)
  1  the card or the reader refused, or something is unknown (selftest: the unit failed)
  2  usage error, or a file that cannot be read or written
  3  the port did not open
  4  the records store cannot be opened, read or written (--records)

See kavrel-m1-cli(1).)")
        .arg(SettingsFilePath(), ComPortRange())
        .toStdString();
}

} // namespace

void SetupApp(CLI::App &app, CliRun &run)
{
    app.set_version_flag("--version", std::string("kavrel-m1-cli ") + KavrelVersion);
    app.require_subcommand(1);
    // Subcommands take this on: an option they do not know goes to the level above.
    app.fallthrough();
    SetupCommonOptions(app, run.common);
    SetupInfoCommand(app, run);
    SetupUidCommand(app, run);
    SetupReadCommand(app, run);
    SetupWriteCommand(app, run);
    SetupReadSectorCommand(app, run);
    SetupReadSectorsCommand(app, run);
    SetupSetKeyCommand(app, run);
    SetupDumpCommand(app, run);
    SetupRestoreCommand(app, run);
    SetupKeysCommand(app, run);
    SetupAclCommand(app, run);
    SetupValueCommand(app, run);
    SetupDiffCommand(app, run);
    SetupShowCommand(app, run);
    SetupConvertCommand(app, run);
    SetupPortsCommand(app, run);
    SetupBatchCommand(app, run);
    SetupRecordsCommand(app, run);
    SetupIssueCommand(app, run);
    SetupSelftestCommand(app, run);
    // Set last, or every subcommand would take it on instead of its own examples.
    app.footer(footer());
}

int ReportParseError(const CLI::App &app, const CliRun &run, const CLI::ParseError &error,
                     const std::vector<std::string> &args)
{
    // CLI11 answers --help before it looks at the words before it: a
    // mistyped subcommand there would get the help of the level above.
    const std::optional<std::string> mistyped = MistypedNameMessage(app, args, run.leftOut);
    if (error.get_exit_code() == 0 && !mistyped)
        return app.exit(error);
    const auto *json = app.get_option_no_throw("--json");
    Output out(json && json->count() > 0, QString());
    const std::string message = mistyped.value_or(error.what());
    out.error(QString::fromStdString(message) + "; see --help");
    return out.finish(ExitUsage);
}

} // namespace kavrel::cli
