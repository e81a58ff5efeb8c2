#pragma once

#include "cli/CommonOptions.h"
#include "cli/RecordsChoice.h"
#include "records/RecordStore.h"
#include "result/Result.h"

#include <QString>

#include <memory>
#include <string>

namespace kavrel::cli {

class Output;

// The subcommands of "issue", one file each, and what they share.
void SetupIssueCreateCommand(CLI::App *issue, CliRun &run);
void SetupIssueStatusCommands(CLI::App *issue, CliRun &run); // status, list
void SetupIssueRowCommands(CLI::App *issue, CliRun &run);    // release, reissue
void SetupIssueManifestCommand(CLI::App *issue, CliRun &run);

// A job's name as given: refused when empty or when it holds a character a
// terminal or a report cannot show as it is.
result::Result<QString> GivenJobName(const std::string &given);

// The records store, where the jobs are kept; records off are refused
// (RecordsOff with IssueStoreNeed).
result::Result<std::unique_ptr<records::RecordStore>> OpenIssueStore(const CommonOptions &common, StoreUse use,
                                                                     Output &out);
QString IssueStoreNeed();

} // namespace kavrel::cli
