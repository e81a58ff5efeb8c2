#include "card/Uid.h"
#include "cli/CardUid.h"
#include "cli/ExportTarget.h"
#include "cli/Output.h"
#include "cli/RecordsChoice.h"
#include "cli/Subcommands.h"
#include "records/RecordStore.h"
#include "records/Revocation.h"
#include "station/StationChoice.h"

using kavrel::card::Uid;
using kavrel::records::ExportFormat;
using kavrel::records::RecordStore;
using kavrel::records::Revocation;
using kavrel::records::WriteHotList;
using kavrel::result::Check;
using kavrel::result::Refused;
using kavrel::result::Result;
using kavrel::station::GivenName;
using kavrel::station::StationIdentity;

namespace kavrel::cli {

namespace {

struct RevokeOptions {
    std::string uid;
    std::string reason;
};

struct HotListOptions {
    std::string file;
    std::string as;
};

Result<QString> givenReason(const std::string &given)
{
    const QString reason = QString::fromStdString(given).trimmed();
    if (reason.isEmpty())
        return Refused(QStringLiteral("--reason: say why the card is revoked (lost, stolen, returned)"));
    const Result<QString> printable = GivenName(reason);
    if (!printable.ok())
        return Refused(QStringLiteral("--reason: ") + printable.message());
    return printable;
}

Check runRevoke(const RevokeOptions &options, const CommonOptions &common, Output &out)
{
    const Result<Uid> uid = GivenUid(options.uid, QStringLiteral("UID"));
    if (!uid.ok())
        return uid.failure();
    const Result<QString> reason = givenReason(options.reason);
    if (!reason.ok())
        return reason.failure();
    const Result<StationIdentity> identity = ChosenIdentity(common);
    if (!identity.ok())
        return identity.failure();
    Result<std::unique_ptr<RecordStore>> store = OpenNeededStore(
        common, StoreUse::Change, QStringLiteral("the stations learn of revoked cards from the store"), out);
    if (!store.ok())
        return store.failure();
    const Result<Revocation> revoked
        = store.value()->revoke(Revocation{uid.value().text(), QDateTime::currentDateTimeUtc(), reason.value(),
                                           identity.value().station, identity.value().operatorName});
    if (!revoked.ok())
        return revoked.failure();
    out.set("revocation", RevocationJson(revoked.value()));
    out.line(QStringLiteral("card %1 revoked: %2; no job or batch restore issues it again")
                 .arg(uid.value().text(), reason.value()));
    return {};
}

Check runHotList(const HotListOptions &options, const CommonOptions &common, Output &out)
{
    const QString path = QString::fromStdString(options.file);
    const Result<ExportFormat> format = PrepareExportTarget(path, options.as, QStringLiteral("a hot list is written"),
                                                            QStringLiteral("the hot list"), out);
    if (!format.ok())
        return format.failure();
    Result<std::unique_ptr<RecordStore>> store
        = OpenNeededStore(common, StoreUse::Read, QStringLiteral("there are no revoked cards to list"), out);
    if (!store.ok())
        return store.failure();
    const Result<QList<Revocation>> revocations = store.value()->revocations();
    if (!revocations.ok())
        return revocations.failure();
    const Result<qint64> written = WriteHotList(revocations.value(), path, format.value());
    if (!written.ok())
        return written.failure();
    out.set("file", path);
    out.set("cards", written.value());
    out.line(QStringLiteral("%1 written to %2")
                 .arg(Counted(written.value(), QStringLiteral("revoked card"), QStringLiteral("revoked cards")),
                      IsStandardStream(path) ? QStringLiteral("standard output") : path));
    return {};
}

} // namespace

void SetupRevocationCommands(CLI::App *records, CliRun &run)
{
    auto revokeOptions = std::make_shared<RevokeOptions>();
    auto *revoke = records->add_subcommand(
        "revoke",
        "record that a card is revoked (lost, stolen, returned): no job or batch restore issues it again, "
        "at any station sharing the store");
    revoke->add_option("UID", revokeOptions->uid, "the card (8 or 14 hexadecimal digits)")->required();
    revoke->add_option("--reason", revokeOptions->reason, "why: lost, stolen, returned, ...")->required();
    ChooseOnCallback(revoke, run, revokeOptions, runRevoke);

    auto hotListOptions = std::make_shared<HotListOptions>();
    auto *hotList = records->add_subcommand(
        "hotlist",
        "write the revoked cards with their time and reason to FILE, for the readers' stop lists: .csv "
        "(a header line) or .jsonl, replaced whole; - for standard output (JSON Lines unless --as csv)");
    hotList->add_option("FILE", hotListOptions->file, "the file, or - for standard output")->required();
    AddExportAsOption(hotList, hotListOptions->as);
    ChooseOnCallback(hotList, run, hotListOptions, runHotList);
}

} // namespace kavrel::cli
