#include "cli/Namespace.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/Subcommands.h"
#include "config/ExitStatus.h"
#include "reader/ReaderSession.h"

namespace kavrel::cli {

namespace {

struct UidOptions {};

int runUid(const UidOptions &, const CommonOptions &common, Output &out)
{
    ReaderLink link;
    if (const int status = OpenReader(common, out, link); status != ExitDone)
        return status;
    ReaderSession session(link);
    const auto id = session.cardId();
    if (id.failedWith(FailureKind::Exchange)) {
        out.error("card ID: " + id.message());
        return ExitRefused;
    }
    // A whole reply without an ID means the field is empty.
    if (!id.ok()) {
        out.set("uid", QJsonValue());
        out.error(QStringLiteral("no card in the field (%1)").arg(id.message()));
        return ExitRefused;
    }
    out.set("uid", QString::fromLatin1(id.value()));
    out.line(QString::fromLatin1(id.value()));
    return ExitDone;
}

} // namespace

void SetupUidCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<UidOptions>();
    auto *sub = app.add_subcommand("uid", "the ID (UID) of the card in the field");
    sub->footer(R"(Examples:
  kavrel-m1-cli uid
  kavrel-m1-cli uid --json)");
    ChooseOnCallback(sub, run, options, runUid);
}

} // namespace kavrel::cli
