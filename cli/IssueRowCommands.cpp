#include "card/Uid.h"
#include "cli/CardUid.h"
#include "cli/IssueCommands.h"
#include "cli/Output.h"
#include "cli/WholeNumber.h"

#include <limits>

using kavrel::card::Uid;
using kavrel::records::IssueRow;
using kavrel::records::RecordStore;
using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

struct ReleaseOptions {
    std::string job;
    std::string uid;
};

struct ReissueOptions {
    std::string job;
    int row = 0;
};

Check runRelease(const ReleaseOptions &options, const CommonOptions &common, Output &out)
{
    const Result<QString> job = GivenJobName(options.job);
    if (!job.ok())
        return job.failure();
    const Result<Uid> uid = GivenUid(options.uid, QStringLiteral("UID"));
    if (!uid.ok())
        return uid.failure();
    Result<std::unique_ptr<RecordStore>> store = OpenIssueStore(common, StoreUse::Change, out);
    if (!store.ok())
        return store.failure();
    const Result<IssueRow> released = store.value()->releaseIssueRow(job.value(), uid.value().text());
    if (!released.ok())
        return released.failure();
    out.set("job", job.value());
    out.set("row", released.value().number);
    out.set("uid", uid.value().text());
    out.line(QStringLiteral("row %1 of job %2 released from card %3: queued for the next card")
                 .arg(released.value().number)
                 .arg(job.value(), uid.value().text()));
    return {};
}

Check runReissue(const ReissueOptions &options, const CommonOptions &common, Output &out)
{
    const Result<QString> job = GivenJobName(options.job);
    if (!job.ok())
        return job.failure();
    Result<std::unique_ptr<RecordStore>> store = OpenIssueStore(common, StoreUse::Change, out);
    if (!store.ok())
        return store.failure();
    const Result<IssueRow> reissue = store.value()->reissueIssueRow(job.value(), options.row);
    if (!reissue.ok())
        return reissue.failure();
    out.set("job", job.value());
    out.set("row", options.row);
    out.set("reissuedAs", reissue.value().number);
    out.line(QStringLiteral("row %1 of job %2 re-issued as row %3: queued for a new card with the same values and "
                            "sequence number")
                 .arg(options.row)
                 .arg(job.value())
                 .arg(reissue.value().number));
    return {};
}

} // namespace

void SetupIssueRowCommands(CLI::App *issue, CliRun &run)
{
    auto releaseOptions = std::make_shared<ReleaseOptions>();
    auto *release = issue->add_subcommand(
        "release",
        "give the row of a card that was not issued (lost part way, spoilt) back to the queue, for the "
        "next card");
    release->add_option("JOB", releaseOptions->job, "the job's name")->required();
    release->add_option("UID", releaseOptions->uid, "the card that holds the row (8 or 14 hexadecimal digits)")
        ->required();
    ChooseOnCallback(release, run, releaseOptions, runRelease);

    auto reissueOptions = std::make_shared<ReissueOptions>();
    auto *reissue = issue->add_subcommand(
        "reissue",
        "queue the row of a card issued and revoked since (records revoke) again, for a new card: a new "
        "row with the same values and sequence number; the manifest names both cards");
    reissue->add_option("JOB", reissueOptions->job, "the job's name")->required();
    reissue->add_option("ROW", reissueOptions->row, "the row's number, from 0 (issue manifest lists them)")
        ->required()
        ->check(WholeNumber("ROW", 0, std::numeric_limits<int>::max()));
    ChooseOnCallback(reissue, run, reissueOptions, runReissue);
}

} // namespace kavrel::cli
