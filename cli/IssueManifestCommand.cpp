#include "cli/ExportTarget.h"
#include "cli/IssueCommands.h"
#include "cli/Output.h"
#include "issuing/FieldsFile.h"
#include "records/IssueManifest.h"

using kavrel::issuing::IssueFields;
using kavrel::issuing::ParseFieldsFile;
using kavrel::records::ExportFormat;
using kavrel::records::IssueManifest;
using kavrel::records::RecordStore;
using kavrel::records::WriteManifest;
using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

struct ManifestOptions {
    std::string job;
    std::string file;
    std::string as;
};

Check runManifest(const ManifestOptions &options, const CommonOptions &common, Output &out)
{
    const Result<QString> job = GivenJobName(options.job);
    if (!job.ok())
        return job.failure();
    const QString path = QString::fromStdString(options.file);
    const Result<ExportFormat> format = PrepareExportTarget(path, options.as, QStringLiteral("a manifest is written"),
                                                            QStringLiteral("the manifest"), out);
    if (!format.ok())
        return format.failure();
    Result<std::unique_ptr<RecordStore>> store = OpenIssueStore(common, StoreUse::Read, out);
    if (!store.ok())
        return store.failure();
    const Result<IssueManifest> manifest = store.value()->issueManifest(job.value());
    if (!manifest.ok())
        return manifest.failure();
    // The sequence numbers as the cards hold them, from the job's own fields.
    const Result<IssueFields> fields
        = ParseFieldsFile(manifest.value().job.fieldsText.toUtf8(), QStringLiteral("the fields of job ") + job.value());
    if (!fields.ok())
        return fields.failure();
    const Result<qint64> written
        = WriteManifest(manifest.value(), qint64(fields.value().sequenceFirst()), path, format.value());
    if (!written.ok())
        return written.failure();
    out.set("job", job.value());
    out.set("file", path);
    out.set("rows", written.value());
    out.line(QStringLiteral("%1 of job %2 written to %3")
                 .arg(Counted(written.value(), QStringLiteral("row"), QStringLiteral("rows")), job.value(),
                      IsStandardStream(path) ? QStringLiteral("standard output") : path));
    return {};
}

} // namespace

void SetupIssueManifestCommand(CLI::App *issue, CliRun &run)
{
    auto options = std::make_shared<ManifestOptions>();
    auto *sub = issue->add_subcommand(
        "manifest",
        "write the job's manifest to FILE, one line a row: its number, columns and sequence number, the card it "
        "was issued to, station, operator, time, outcome and the master key's id; a re-issued row names both "
        "cards. .csv (a header line) or .jsonl, replaced whole; - for standard output (JSON Lines unless --as csv)");
    sub->add_option("JOB", options->job, "the job's name")->required();
    sub->add_option("FILE", options->file, "the file, or - for standard output")->required();
    AddExportAsOption(sub, options->as);
    ChooseOnCallback(sub, run, options, runManifest);
}

} // namespace kavrel::cli
