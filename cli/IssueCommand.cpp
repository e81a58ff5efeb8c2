#include "cli/IssueCommands.h"
#include "cli/Subcommands.h"
#include "station/StationChoice.h"

using kavrel::records::RecordStore;
using kavrel::result::Refused;
using kavrel::result::Result;
using kavrel::station::GivenName;

namespace kavrel::cli {

Result<QString> GivenJobName(const std::string &given)
{
    const QString name = QString::fromStdString(given);
    if (name.trimmed().isEmpty())
        return Refused(QStringLiteral("JOB: a job needs a name"));
    const Result<QString> printable = GivenName(name);
    if (!printable.ok())
        return Refused(QStringLiteral("JOB: ") + printable.message());
    return printable;
}

QString IssueStoreNeed()
{
    return QStringLiteral("card issuing keeps its jobs in the records store");
}

Result<std::unique_ptr<RecordStore>> OpenIssueStore(const CommonOptions &common, StoreUse use, Output &out)
{
    return OpenNeededStore(common, use, IssueStoreNeed(), out);
}

void SetupIssueCommand(CLI::App &app, CliRun &run)
{
    auto *issue = app.add_subcommand(
        "issue",
        "card issuing jobs in the records store (--records): the rows of cards to issue, each card's own data and "
        "keys, the manifest of what was issued");
    issue->require_subcommand(1);
    issue->footer(R"(Examples:
  kavrel-m1-cli issue create badges --template master.json --fields fields.json --data employees.csv
  kavrel-m1-cli issue status badges
  kavrel-m1-cli issue list
  kavrel-m1-cli issue release badges 1A2B3C4D
  kavrel-m1-cli issue reissue badges 2
  kavrel-m1-cli issue manifest badges manifest.csv)");
    SetupIssueCreateCommand(issue, run);
    SetupIssueStatusCommands(issue, run);
    SetupIssueRowCommands(issue, run);
    SetupIssueManifestCommand(issue, run);
}

} // namespace kavrel::cli
