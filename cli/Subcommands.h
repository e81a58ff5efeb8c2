#pragma once

#include "cli/CommonOptions.h"

namespace kavrel::cli {

// One file per subcommand: an options struct, its setup on the app, and the
// run function the setup chooses when the subcommand is given.
void SetupInfoCommand(CLI::App &app, CliRun &run);
void SetupUidCommand(CLI::App &app, CliRun &run);
void SetupReadCommand(CLI::App &app, CliRun &run);
void SetupWriteCommand(CLI::App &app, CliRun &run);
void SetupReadSectorCommand(CLI::App &app, CliRun &run);
void SetupReadSectorsCommand(CLI::App &app, CliRun &run);
void SetupSetKeyCommand(CLI::App &app, CliRun &run);
void SetupDumpCommand(CLI::App &app, CliRun &run);
void SetupRestoreCommand(CLI::App &app, CliRun &run);
void SetupKeysCommand(CLI::App &app, CliRun &run);
void SetupAclCommand(CLI::App &app, CliRun &run);
void SetupValueCommand(CLI::App &app, CliRun &run);
void SetupDiffCommand(CLI::App &app, CliRun &run);
void SetupShowCommand(CLI::App &app, CliRun &run);
void SetupConvertCommand(CLI::App &app, CliRun &run);
void SetupPortsCommand(CLI::App &app, CliRun &run);
void SetupBatchCommand(CLI::App &app, CliRun &run);
void SetupRecordsCommand(CLI::App &app, CliRun &run);
// records revoke and records hotlist, under records.
void SetupRevocationCommands(CLI::App *records, CliRun &run);
void SetupIssueCommand(CLI::App &app, CliRun &run);
void SetupSelftestCommand(CLI::App &app, CliRun &run);

} // namespace kavrel::cli
