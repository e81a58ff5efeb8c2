#include "card/Uid.h"
#include "cli/CardUid.h"
#include "cli/ExportTarget.h"
#include "cli/Output.h"
#include "cli/RecordsChoice.h"
#include "cli/Subcommands.h"
#include "records/RecordExport.h"
#include "records/RecordStore.h"
#include "result/PrintableText.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

using kavrel::card::Uid;
using kavrel::records::ExportFormat;
using kavrel::records::JobName;
using kavrel::records::JobNamed;
using kavrel::records::Record;
using kavrel::records::RecordFilter;
using kavrel::records::RecordJob;
using kavrel::records::RecordStore;
using kavrel::records::SummaryRow;
using kavrel::result::Check;
using kavrel::result::PrintableText;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

struct FilterOptions {
    std::string uid;
    std::string job;
    std::string station;
    std::string since;
};

struct ListOptions {
    FilterOptions filter;
};

struct ExportOptions {
    FilterOptions filter;
    std::string file;
    std::string as;
};

struct SummaryOptions {
    FilterOptions filter;
};

void addFilterOptions(CLI::App *sub, FilterOptions &filter)
{
    sub->add_option("--uid", filter.uid, "only the card with this UID (8 or 14 hexadecimal digits)");
    sub->add_option("--job", filter.job, "only this job: restore, dump, selftest or issue")
        ->check(CLI::IsMember({"restore", "dump", "selftest", "issue"}));
    sub->add_option("--station", filter.station, "only this station's records");
    sub->add_option("--since", filter.since,
                    "only jobs started at or after TIME: ISO 8601 (2026-12-16, 2026-12-16T10:00; UTC unless it "
                    "gives an offset) or an age (30m, 12h, 7d)");
}

Result<QDateTime> parseSince(const QString &text)
{
    static const QRegularExpression age(QStringLiteral("^(\\d{1,6})([mhd])$"));
    if (const QRegularExpressionMatch match = age.match(text); match.hasMatch()) {
        const qint64 count = match.captured(1).toLongLong();
        const qint64 unit = match.captured(2) == QLatin1String("m") ? 60
            : match.captured(2) == QLatin1String("h")               ? 3600
                                                                    : 86400;
        return QDateTime::currentDateTimeUtc().addSecs(-count * unit);
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return Refused(QStringLiteral("--since %1: not a time; give ISO 8601 (2026-12-16 or 2026-12-16T10:00, UTC "
                                      "unless an offset follows) or an age such as 30m, 12h or 7d")
                           .arg(text));
    // A time without an offset is UTC, as the records show their times.
    return time.timeSpec() == Qt::LocalTime ? QDateTime(time.date(), time.time(), Qt::UTC) : time.toUTC();
}

Result<RecordFilter> filterFrom(const FilterOptions &options)
{
    RecordFilter filter;
    if (!options.uid.empty()) {
        const Result<Uid> uid = GivenUid(options.uid, QStringLiteral("--uid"));
        if (!uid.ok())
            return uid.failure();
        filter.uid = uid.value().text();
    }
    if (!options.job.empty())
        filter.job = JobNamed(QString::fromStdString(options.job));
    filter.station = QString::fromStdString(options.station);
    if (!options.since.empty()) {
        const Result<QDateTime> since = parseSince(QString::fromStdString(options.since));
        if (!since.ok())
            return since.failure();
        filter.since = since.value();
    }
    return filter;
}

// The filter and the store of a reading subcommand, both set when it passes.
Check prepareReading(const FilterOptions &options, const CommonOptions &common, Output &out, RecordFilter &filter,
                     std::unique_ptr<RecordStore> &store)
{
    const Result<RecordFilter> chosen = filterFrom(options);
    if (!chosen.ok())
        return chosen.failure();
    filter = chosen.value();
    Result<std::unique_ptr<RecordStore>> opened
        = OpenNeededStore(common, StoreUse::Read, QStringLiteral("there are none to read"), out);
    if (!opened.ok())
        return opened.failure();
    store = std::move(opened).value();
    return {};
}

// A store row's line; the store may be shared, and what another station put
// there is shown with its control characters escaped.
QString recordLine(const Record &record)
{
    QString head = QStringLiteral("#%1 %2 UTC %3 %4 %5 at %6")
                       .arg(record.id)
                       .arg(record.startedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            record.uid.isEmpty() ? QStringLiteral("(no card)") : record.uid, JobName(record.job),
                            OutcomeName(record.outcome), record.station);
    if (!record.operatorName.isEmpty())
        head += QStringLiteral(" by ") + record.operatorName;
    QStringList parts;
    if (record.job == RecordJob::Selftest)
        parts << QStringLiteral("unit ")
                + (record.readerSerial.isEmpty() ? QStringLiteral("(serial number unknown)") : record.readerSerial);
    if (!record.issueJob.isEmpty())
        parts << QStringLiteral("job ") + record.issueJob
                + (record.issueRow ? QStringLiteral(" row %1").arg(*record.issueRow) : QString());
    if (!record.templateName.isEmpty())
        parts << QStringLiteral("template ") + record.templateName;
    if (!record.masterKeyId.isEmpty())
        parts << QStringLiteral("keys from master key ") + record.masterKeyId;
    if (!record.dumpFile.isEmpty())
        parts << QStringLiteral("file ") + record.dumpFile;
    parts << QStringLiteral("%1 s").arg(record.seconds(), 0, 'f', 2);
    if (record.counts)
        parts << QStringLiteral("%1 written, %2 may have been written, %3 failed, %4 skipped, %5 not tried")
                     .arg(record.counts->written)
                     .arg(record.counts->mayBeWritten)
                     .arg(record.counts->failed)
                     .arg(record.counts->skipped)
                     .arg(record.counts->notTried);
    if (record.refersTo)
        parts << (record.reissue ? QStringLiteral("re-issue of #%1") : QStringLiteral("see #%1")).arg(*record.refersTo);
    return PrintableText(head + QStringLiteral(": ") + parts.join(QStringLiteral("; ")));
}

Check runList(const ListOptions &options, const CommonOptions &common, Output &out)
{
    RecordFilter filter;
    std::unique_ptr<RecordStore> store;
    if (const Check prepared = prepareReading(options.filter, common, out, filter, store); !prepared.ok())
        return prepared;
    QJsonArray records;
    const Check read = store->forEach(filter, [&](const Record &record) {
        if (out.json())
            records.append(RecordJson(record));
        else
            out.line(recordLine(record));
    });
    if (!read.ok())
        return read;
    out.set("records", records);
    return {};
}

Check runExport(const ExportOptions &options, const CommonOptions &common, Output &out)
{
    const QString path = QString::fromStdString(options.file);
    const Result<ExportFormat> format = PrepareExportTarget(path, options.as, QStringLiteral("records are exported"),
                                                            QStringLiteral("the records"), out);
    if (!format.ok())
        return format.failure();
    RecordFilter filter;
    std::unique_ptr<RecordStore> store;
    if (const Check prepared = prepareReading(options.filter, common, out, filter, store); !prepared.ok())
        return prepared;
    const Result<qint64> exported = ExportRecords(*store, filter, path, format.value());
    if (!exported.ok())
        return exported.failure();
    out.set("file", path);
    out.set("records", exported.value());
    out.line(QStringLiteral("%1 written to %2")
                 .arg(Counted(exported.value(), QStringLiteral("record"), QStringLiteral("records")))
                 .arg(IsStandardStream(path) ? QStringLiteral("standard output") : path));
    return {};
}

Check runSummary(const SummaryOptions &options, const CommonOptions &common, Output &out)
{
    RecordFilter filter;
    std::unique_ptr<RecordStore> store;
    if (const Check prepared = prepareReading(options.filter, common, out, filter, store); !prepared.ok())
        return prepared;
    const Result<QList<SummaryRow>> summary = store->summary(filter);
    if (!summary.ok())
        return summary.failure();
    QJsonArray rows;
    int stationWidth = int(qstrlen("station"));
    for (const SummaryRow &row : summary.value())
        stationWidth = std::max(stationWidth, int(PrintableText(row.station).size()));
    const auto line = [stationWidth](const QString &station, const QString &job, const QString &outcome,
                                     const QString &cards, const QString &jobs, const QString &median) {
        return QStringLiteral("%1  %2  %3  %4  %5  %6")
            .arg(station, -stationWidth)
            .arg(job, -8)
            .arg(outcome, -10)
            .arg(cards, 6)
            .arg(jobs, 6)
            .arg(median, 8);
    };
    out.line(line("station", "job", "outcome", "cards", "jobs", "median s"));
    for (const SummaryRow &row : summary.value()) {
        rows.append(QJsonObject{{"station", row.station},
                                {"job", JobName(row.job)},
                                {"outcome", OutcomeName(row.outcome)},
                                {"cards", row.cards},
                                {"jobs", row.jobs},
                                {"medianSeconds", row.medianSeconds}});
        out.line(line(PrintableText(row.station), JobName(row.job), OutcomeName(row.outcome),
                      QString::number(row.cards), QString::number(row.jobs),
                      QString::number(row.medianSeconds, 'f', 2)));
    }
    out.set("summary", rows);
    return {};
}

} // namespace

void SetupRecordsCommand(CLI::App &app, CliRun &run)
{
    auto *records
        = app.add_subcommand("records",
                             "read the station records: every card job (restore, dump, selftest) of the stations that "
                             "share the store that --records names; revoke a card, list the revoked ones");
    records->require_subcommand(1);
    records->footer(R"(Examples:
  kavrel-m1-cli records list --uid 0D000002
  kavrel-m1-cli records list --station station-A --since 12h --json
  kavrel-m1-cli records export cards.csv
  kavrel-m1-cli records revoke 1A2B3C4D --reason lost
  kavrel-m1-cli records hotlist hotlist.csv
  kavrel-m1-cli --records postgresql://kavrel@db.example/kavrel records summary)");

    auto listOptions = std::make_shared<ListOptions>();
    auto *list = records->add_subcommand("list", "one line a record, newest first (--json: the array \"records\")");
    addFilterOptions(list, listOptions->filter);
    ChooseOnCallback(list, run, listOptions, runList);

    auto exportOptions = std::make_shared<ExportOptions>();
    auto *exportSub = records->add_subcommand(
        "export",
        "write the records, newest first, to FILE: .csv (a header line) or .jsonl (one JSON object a "
        "line), replaced whole; - for standard output (JSON Lines unless --as csv)");
    exportSub->add_option("FILE", exportOptions->file, "the file, or - for standard output")->required();
    AddExportAsOption(exportSub, exportOptions->as);
    addFilterOptions(exportSub, exportOptions->filter);
    ChooseOnCallback(exportSub, run, exportOptions, runExport);

    auto summaryOptions = std::make_shared<SummaryOptions>();
    auto *summary = records->add_subcommand(
        "summary",
        "per station, job and outcome: the cards (told apart by their UID; a selftest's units by their serial "
        "number), the jobs, and the median seconds a job took");
    addFilterOptions(summary, summaryOptions->filter);
    ChooseOnCallback(summary, run, summaryOptions, runSummary);

    SetupRevocationCommands(records, run);
}

} // namespace kavrel::cli
