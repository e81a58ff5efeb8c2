#include "cli/CardSession.h"
#include "cli/Output.h"
#include "cli/Subcommands.h"
#include "reader/ReaderSession.h"
#include "station/CardInField.h"

using kavrel::card::Uid;
using kavrel::reader::ReaderSession;
using kavrel::result::Check;
using kavrel::result::Result;
using kavrel::station::AskCardUid;

namespace kavrel::cli {

namespace {

struct UidOptions {};

Check runUid(const UidOptions &, const CommonOptions &common, Output &out)
{
    return WithSession(common, out, [&out](ReaderSession &session) -> Check {
        const Result<Uid> uid = AskCardUid(session);
        out.set("uid", uid.ok() ? QJsonValue(uid.value().text()) : QJsonValue());
        if (!uid.ok())
            return uid.failure();
        out.line(uid.value().text());
        return {};
    });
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
