#include "cli/BatchLines.h"
#include "cli/DumpFiles.h"
#include "cli/Interruption.h"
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

#include <limits>
#include <memory>

using kavrel::card::Key;
using kavrel::files::CheckWritableFolder;
using kavrel::result::Check;
using kavrel::result::Result;
using kavrel::station::BatchLog;
using kavrel::station::BatchSetup;
using kavrel::station::BatchSummary;
using kavrel::station::BatchWork;
using kavrel::station::DumpToFolder;
using kavrel::station::PreparedRestore;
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

// --count, --repeat and --log; logFields names what a record of this job holds.
void addBatchSwitches(CLI::App *sub, BatchSettings &settings, const std::string &logFields)
{
    sub->add_option("--count", settings.count,
                    "stop once N cards are done (failed and skipped cards do not count); default: until Ctrl+C")
        ->check(WholeNumber("--count", 1, std::numeric_limits<int>::max()));
    sub->add_flag("--repeat", settings.repeat,
                  "do a card again that was done already (a restore: issued with this template, as the records "
                  "store says; else done in this run); without it such a card is skipped");
    sub->add_option("--log", settings.log,
                    "add one record a card (" + logFields
                        + ") to FILE, CSV or JSON Lines by its extension (.csv, .jsonl); every attempt is recorded");
}

// Opens the log, the records store, then runs the batch on the reader (SIGINT
// and SIGTERM end it with its summary).
Check runBatch(const BatchSettings &settings, const CommonOptions &common, Output &out, BatchWork work)
{
    std::unique_ptr<BatchLog> log;
    if (!settings.log.empty()) {
        Result<std::unique_ptr<BatchLog>> opened = BatchLog::Open(QString::fromStdString(settings.log));
        if (!opened.ok())
            return opened.failure();
        log = std::move(opened).value();
    }
    Result<StationRecords> records = OpenStationRecords(common);
    if (!records.ok())
        return records.failure();
    out.set("records", records.value().storeText());
    const ReaderPortChoice port = ChosenReaderPort(common, out);
    BatchLines lines(out, port);
    const bool logged = log != nullptr;
    const BatchSummary summary = RunBatch(BatchSetup{port.devicePath, std::move(work), settings.count, settings.repeat,
                                                     std::move(log), std::move(records).value()},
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
    return runBatch(options.batch, common, out, prepared.value());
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
    return runBatch(options.batch, common, out, DumpToFolder{keys.value(), dir, named.extension, named.format});
}

// Why batch restore takes no --verbose, for its help and for the message when it is typed there.
const std::string VerboseLeftOut = "a batch prints one line a card";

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
  kavrel-m1-cli batch dump --dir dumps --keys my.keys)");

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
}

} // namespace kavrel::cli
