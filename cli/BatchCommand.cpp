#include "cli/BatchLines.h"
#include "cli/DumpFiles.h"
#include "cli/Interruption.h"
#include "cli/IssueCommands.h"
#include "cli/KeyChoice.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/RecordsChoice.h"
#include "cli/RestoreChoice.h"
#include "cli/Subcommands.h"
#include "cli/WholeNumber.h"
#include "files/RegularFile.h"
#include "station/BatchLog.h"
#include "station/BatchRun.h"
#include "station/IssuePreparation.h"

#include <functional>
#include <limits>
#include <memory>

using kavrel::card::Key;
using kavrel::files::CheckWritableFolder;
using kavrel::issuing::LoadedMasterKey;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::Refused;
using kavrel::result::Result;
using kavrel::station::BatchLog;
using kavrel::station::BatchSetup;
using kavrel::station::BatchSummary;
using kavrel::station::BatchWork;
using kavrel::station::DumpToFolder;
using kavrel::station::IssueJobFiles;
using kavrel::station::IssueSwitches;
using kavrel::station::JobMasterKeyFile;
using kavrel::station::LoadJobMasterKey;
using kavrel::station::PreparedIssue;
using kavrel::station::PreparedRestore;
using kavrel::station::PrepareIssue;
using kavrel::station::ReadIssueJob;
using kavrel::station::RunBatch;
using kavrel::station::StationRecords;

namespace kavrel::cli {

namespace {

struct BatchSettings {
    int count = 0;       // cards to get done; 0: until SIGINT or SIGTERM
    bool repeat = false; // a card already done is done again, not skipped
    std::string log;     // .csv or .jsonl file that gets one record a card
};

struct BatchRestoreOptions {
    std::string file;
    RestoreSwitches switches;
    BatchSettings batch;
};

struct BatchDumpOptions {
    std::string dir = ".";
    BatchSettings batch;
};

struct BatchIssueOptions {
    std::string job;
    std::string masterKey; // empty: the file the job's fields name
    bool overwrite = false;
    bool allowPermanent = false;
    bool trustKeyB = false;
    BatchSettings batch;
};

// --count, --repeat (where the job takes it) and --log; logFields names what
// a record of this job holds.
void addBatchSwitches(CLI::App *sub, BatchSettings &settings, const std::string &logFields, bool repeat = true)
{
    sub->add_option("--count", settings.count,
                    "stop once N cards are done (failed and skipped cards do not count); default: until Ctrl+C")
        ->check(WholeNumber("--count", 1, std::numeric_limits<int>::max()));
    if (repeat)
        sub->add_flag("--repeat", settings.repeat,
                      "do a card again that was done already (a restore: issued with this template, as the records "
                      "store says; else done in this run); without it such a card is skipped");
    sub->add_option("--log", settings.log,
                    "add one record a card (" + logFields
                        + ") to FILE, CSV or JSON Lines by its extension (.csv, .jsonl); every attempt is recorded");
}

// What a batch does to each card, made ready once the records store is open
// (a card issuing job is read from it).
using WorkPreparation = std::function<Result<BatchWork>(StationRecords &records)>;

// Opens the log, the records store, prepares the work, then runs the batch on
// the reader (SIGINT and SIGTERM end it with its summary).
Check runBatch(const BatchSettings &settings, const CommonOptions &common, Output &out, const WorkPreparation &prepare)
{
    std::unique_ptr<BatchLog> log;
    if (!settings.log.empty()) {
        Result<std::unique_ptr<BatchLog>> opened = BatchLog::Open(QString::fromStdString(settings.log));
        if (!opened.ok())
            return opened.failure();
        log = std::move(opened).value();
    }
    Result<StationRecords> opened = OpenStationRecords(common);
    if (!opened.ok())
        return opened.failure();
    StationRecords records = std::move(opened).value();
    out.set("records", records.storeText());
    Result<BatchWork> work = prepare(records);
    if (!work.ok())
        return work.failure();
    const ReaderPortChoice port = ChosenReaderPort(common, out);
    BatchLines lines(out, port);
    const bool logged = log != nullptr;
    const BatchSummary summary = RunBatch(BatchSetup{port.devicePath, std::move(work).value(), settings.count,
                                                     settings.repeat, std::move(log), std::move(records)},
                                          InterruptionCancellation(), lines);
    if (summary.notStarted)
        return *summary.notStarted;
    return ReportBatch(summary, logged, out);
}

Check runBatchRestore(const BatchRestoreOptions &options, const CommonOptions &common, Output &out)
{
    const Result<PreparedRestore> prepared
        = ChosenRestore(QString::fromStdString(options.file), options.switches.restore, common, out);
    if (!prepared.ok())
        return prepared.failure();
    out.set("template", prepared.value().file);
    if (options.switches.dryRun)
        return PrintRestorePlan(prepared.value(), out);
    ReportSectorsUnknownInFile(prepared.value().plan, out);
    return runBatch(options.batch, common, out, [&](StationRecords &) { return BatchWork(prepared.value()); });
}

Check runBatchDump(const BatchDumpOptions &options, const CommonOptions &common, Output &out)
{
    const QString dir = QString::fromStdString(options.dir);
    if (const Check folder = CheckWritableFolder(dir, QStringLiteral("--dir ") + dir); !folder.ok())
        return folder;
    const Result<QList<Key>> keys = CandidateKeys(common);
    if (!keys.ok())
        return keys.failure();
    out.set("dir", dir);
    const UidNamedFormat named = ChosenUidNamedFormat(common);
    return runBatch(options.batch, common, out, [&](StationRecords &) {
        return BatchWork(DumpToFolder{keys.value(), dir, named.extension, named.format});
    });
}

// The job's master key, read once before anything is sent: from --master-key,
// else from the file the job's fields name; none when the job diversifies no
// keys.
Result<std::optional<LoadedMasterKey>> jobMasterKey(const IssueJobFiles &job, const std::string &given)
{
    const std::optional<QString> named = JobMasterKeyFile(job);
    if (!named) {
        if (!given.empty())
            return Refused(QStringLiteral("--master-key: job %1 diversifies no keys, so it takes no master key")
                               .arg(job.job.name));
        return std::optional<LoadedMasterKey>();
    }
    const Result<LoadedMasterKey> loaded
        = LoadJobMasterKey(job, given.empty() ? *named : QString::fromStdString(given));
    if (loaded.ok())
        return std::optional(loaded.value());
    if (!given.empty())
        return loaded.failure();
    return Failure{loaded.kind(),
                   QStringLiteral("%1 (the job's fields name %2, a relative name taken from the current folder); "
                                  "name the job's master key file with --master-key FILE")
                       .arg(loaded.message(), *named)};
}

Result<BatchWork> prepareIssue(const BatchIssueOptions &options, const CommonOptions &common, StationRecords &records,
                               Output &out)
{
    if (!records.on())
        return RecordsOff(IssueStoreNeed());
    const Result<QString> name = GivenJobName(options.job);
    if (!name.ok())
        return name.failure();
    const Result<QList<Key>> keys = CandidateKeys(common);
    if (!keys.ok())
        return keys.failure();
    const Result<IssueJobFiles> job = ReadIssueJob(records, name.value());
    if (!job.ok())
        return job.failure();
    const Result<std::optional<LoadedMasterKey>> master = jobMasterKey(job.value(), options.masterKey);
    if (!master.ok())
        return master.failure();
    out.set("job", job.value().job.name);
    out.set("template", job.value().job.templateName);
    out.set("masterKeyId", master.value() ? QJsonValue(master.value()->id) : QJsonValue());
    return BatchWork(
        PrepareIssue(job.value(), master.value(),
                     IssueSwitches{options.overwrite, options.allowPermanent, options.trustKeyB, keys.value()}));
}

Check runBatchIssue(const BatchIssueOptions &options, const CommonOptions &common, Output &out)
{
    return runBatch(options.batch, common, out,
                    [&](StationRecords &records) { return prepareIssue(options, common, records, out); });
}

// Why batch restore takes no --verbose, for its help and for the message when it is typed there.
const std::string VerboseLeftOut = "a batch prints one line a card";
// Why batch issue takes no --repeat.
const std::string RepeatLeftOut = "a card gets one row of a job; a card issued again is revoked (records revoke) and "
                                  "its row re-issued (issue reissue) for a new card";

} // namespace

void SetupBatchCommand(CLI::App &app, CliRun &run)
{
    auto *batch = app.add_subcommand(
        "batch",
        "one job on card after card: waits for a card, does the job, reports one line (UID, outcome, "
        "time), waits for the card to leave the field, and goes on until Ctrl+C or --count cards are done. "
        "A card issued already with the template (records store) or done in this run is skipped unless --repeat. "
        "Exit status 0 when every card that failed was done on a later try, 1 when one was not or the reader "
        "stopped answering, 2 when the log or a dump file could not be written, 4 when the records store did not "
        "take a card");
    batch->require_subcommand(1);
    batch->footer(R"(Examples:
  kavrel-m1-cli batch restore --log cards.csv template.json
  kavrel-m1-cli batch dump --dir dumps --keys my.keys
  kavrel-m1-cli batch issue badges --log badges.csv)");

    auto restoreOptions = std::make_shared<BatchRestoreOptions>();
    auto *restore = batch->add_subcommand(
        "restore",
        "write TEMPLATE to every card as restore does, with restore's --block0, --trailers, "
        "--allow-permanent and --trust-key-b, and read every written data block back (--verify is always "
        "on); --dry-run prints the plan once and sends nothing. restore's --verbose is left out: "
            + VerboseLeftOut);
    restore->add_option("TEMPLATE", restoreOptions->file, "the dump file to write to each card")->required();
    AddRestoreSwitches(restore, restoreOptions->switches,
                       "read every written data block back (always on in a batch: no card is left unchecked)");
    addBatchSwitches(restore, restoreOptions->batch,
                     "time, UID, template, outcome, blocks written, may have been written, failed, not tried, "
                     "seconds, exchanges, reply bytes, reason");
    run.leftOut.push_back({"batch restore", "--verbose", VerboseLeftOut});
    ChooseOnCallback(restore, run, restoreOptions, runBatchRestore);

    auto dumpOptions = std::make_shared<BatchDumpOptions>();
    auto *dump = batch->add_subcommand(
        "dump",
        "dump every card as dump does into hf-mf-<UID>-dump.<--format, default json> in --dir; a name "
        "that is taken gets -1, -2 and so on before the extension, so no file is ever replaced");
    dump->add_option("--dir", dumpOptions->dir, "the folder for the dump files (default: the current folder)");
    addBatchSwitches(dump, dumpOptions->batch,
                     "time, UID, the dump file, outcome, seconds, exchanges, reply bytes, reason");
    ChooseOnCallback(dump, run, dumpOptions, runBatchDump);

    auto issueOptions = std::make_shared<BatchIssueOptions>();
    auto *issue = batch->add_subcommand(
        "issue",
        "give every card the next row of the card issuing job JOB (issue create) in the records store: each card "
        "takes its row in one transaction, so across the stations sharing the store a row goes to one card and a "
        "card gets one row of the job. The card is read whole first and refused, with nothing written, when a "
        "block holds anything but what it had from the factory or this job's bytes for it (--overwrite issues it "
        "over that); then it gets the blocks of its row and its own keys that it does not hold yet, trailers last "
        "in each sector, and every written sector is read back. A card that fails part way keeps its row and gets "
        "it again when laid again (issue release gives it to the next card); a revoked card is never issued; the "
        "batch ends when no row is left. The master key file is read once, before anything is sent. "
        "--repeat is left out: "
            + RepeatLeftOut);
    issue->add_option("JOB", issueOptions->job, "the job's name (issue list names the jobs)")->required();
    issue->add_option("--master-key", issueOptions->masterKey,
                      "the master key file (32 hexadecimal digits, only its owner may read it); default: the file "
                      "the job's fields name, a relative name taken from the current folder; it must hold the key "
                      "the job was made with");
    issue->add_flag("--overwrite", issueOptions->overwrite,
                    "issue a card that holds data of another use over it, instead of refusing it");
    issue->add_flag("--allow-permanent", issueOptions->allowPermanent,
                    "write trailers of the template whose access bytes fix something for good, as restore does");
    issue->add_flag("--trust-key-b", issueOptions->trustKeyB,
                    "take key B in a .bin, .mfd or .eml template as the card's real key B, as restore does");
    addBatchSwitches(issue, issueOptions->batch,
                     "time, UID, template, outcome, blocks written, may have been written, failed, not tried, "
                     "seconds, exchanges, reply bytes, reason",
                     false);
    run.leftOut.push_back({"batch issue", "--repeat", RepeatLeftOut});
    issue->footer(R"(Examples:
  kavrel-m1-cli batch issue badges --log badges.csv
  kavrel-m1-cli batch issue badges --count 50 --master-key /media/site/site.key)");
    ChooseOnCallback(issue, run, issueOptions, runBatchIssue);
}

} // namespace kavrel::cli
