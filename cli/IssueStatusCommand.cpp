#include "cli/IssueCommands.h"
#include "cli/Output.h"
#include "records/Record.h"
#include "result/PrintableText.h"

#include <QJsonArray>

using kavrel::records::IssueJobStatus;
using kavrel::records::RecordStore;
using kavrel::records::RowCounts;
using kavrel::records::TimeText;
using kavrel::result::Check;
using kavrel::result::PrintableText;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

struct StatusOptions {
    std::string job;
};

struct ListOptions {};

QJsonObject statusJson(const IssueJobStatus &status)
{
    const RowCounts &counts = status.counts;
    return QJsonObject{{"job", status.job.name},
                       {"rows", counts.total()},
                       {"queued", counts.queued},
                       {"issuing", counts.issuing},
                       {"issued", counts.issued},
                       {"failed", counts.failed},
                       {"revoked", counts.revoked},
                       {"template", status.job.templateName},
                       {"templateSha256", status.job.templateSha256},
                       {"masterKeyId", status.job.masterKeyId.isEmpty() ? QJsonValue() : status.job.masterKeyId},
                       {"createdAt", TimeText(status.job.createdAt)},
                       {"station", status.job.station},
                       {"operator", status.job.operatorName}};
}

// "badges: 3 rows: 1 queued, 0 being issued, 1 issued, 0 failed, 1 revoked";
// the store is shared, so its text is shown escaped.
QString countsLine(const IssueJobStatus &status)
{
    const RowCounts &counts = status.counts;
    return PrintableText(
        QStringLiteral("%1: %2: %3 queued, %4 being issued, %5 issued, %6 failed, %7 revoked")
            .arg(status.job.name, Counted(counts.total(), QStringLiteral("row"), QStringLiteral("rows")))
            .arg(counts.queued)
            .arg(counts.issuing)
            .arg(counts.issued)
            .arg(counts.failed)
            .arg(counts.revoked));
}

QString madeLine(const IssueJobStatus &status)
{
    const auto &job = status.job;
    return PrintableText(QStringLiteral("made on %1 UTC at %2 by %3; template %4; %5")
                             .arg(job.createdAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")), job.station,
                                  job.operatorName, job.templateName,
                                  job.masterKeyId.isEmpty()
                                      ? QStringLiteral("no keys diversified")
                                      : QStringLiteral("keys diversified from master key %1").arg(job.masterKeyId)));
}

Check runStatus(const StatusOptions &options, const CommonOptions &common, Output &out)
{
    const Result<QString> name = GivenJobName(options.job);
    if (!name.ok())
        return name.failure();
    Result<std::unique_ptr<RecordStore>> store = OpenIssueStore(common, StoreUse::Read, out);
    if (!store.ok())
        return store.failure();
    const Result<IssueJobStatus> status = store.value()->issueJobStatus(name.value());
    if (!status.ok())
        return status.failure();
    const QJsonObject json = statusJson(status.value());
    for (auto it = json.constBegin(); it != json.constEnd(); ++it)
        out.set(it.key(), it.value());
    out.line(QStringLiteral("job ") + countsLine(status.value()));
    out.line(madeLine(status.value()));
    return {};
}

Check runList(const ListOptions &, const CommonOptions &common, Output &out)
{
    Result<std::unique_ptr<RecordStore>> store = OpenIssueStore(common, StoreUse::Read, out);
    if (!store.ok())
        return store.failure();
    const Result<QList<IssueJobStatus>> jobs = store.value()->issueJobs();
    if (!jobs.ok())
        return jobs.failure();
    QJsonArray list;
    for (const IssueJobStatus &status : jobs.value()) {
        list.append(statusJson(status));
        out.line(countsLine(status) + QStringLiteral("; ") + madeLine(status));
    }
    out.set("jobs", list);
    if (jobs.value().isEmpty())
        out.line(QStringLiteral("no issue jobs in the store; issue create makes one"));
    return {};
}

} // namespace

void SetupIssueStatusCommands(CLI::App *issue, CliRun &run)
{
    auto statusOptions = std::make_shared<StatusOptions>();
    auto *status = issue->add_subcommand(
        "status",
        "the job's rows counted: queued, being issued, issued, failed (the card keeps its row), revoked "
        "(issued to a card revoked since)");
    status->add_option("JOB", statusOptions->job, "the job's name")->required();
    ChooseOnCallback(status, run, statusOptions, runStatus);

    auto listOptions = std::make_shared<ListOptions>();
    auto *list
        = issue->add_subcommand("list", "every job in the store, the earliest made first, with its rows counted");
    ChooseOnCallback(list, run, listOptions, runList);
}

} // namespace kavrel::cli
