#include "cli/BatchRun.h"
#include "cli/DumpFiles.h"
#include "cli/KeyChoice.h"
#include "cli/Output.h"
#include "cli/RestoreJob.h"
#include "cli/Subcommands.h"
#include "files/RegularFile.h"
#include "reader/CardDump.h"
#include "reader/CardRestore.h"
#include "reader/ReaderSession.h"

using kavrel::card::CardImage;
using kavrel::card::Key;
using kavrel::files::CheckWritableFolder;
using kavrel::reader::DumpResult;
using kavrel::reader::ReaderSession;
using kavrel::reader::RestoreOutcome;
using kavrel::reader::RestoreResult;
using kavrel::reader::RestoreTally;
using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

struct BatchRestoreOptions {
    std::string file;
    RestoreSwitches switches;
    BatchSettings batch;
};

struct BatchDumpOptions {
    std::string dir = ".";
    BatchSettings batch;
};

// The first write that did not go through or was not verified, for the
// card's one line.
QString firstFailure(const RestoreResult &result)
{
    for (const RestoreOutcome &outcome : result.outcomes) {
        if (outcome.result != RestoreOutcome::Result::Written)
            return QStringLiteral("block %1: %2").arg(outcome.block).arg(outcome.failure);
        if (outcome.notVerified)
            return QStringLiteral("block %1: written, not verified (%2)").arg(outcome.block).arg(outcome.failure);
    }
    return {};
}

// Every written data block is read back: a batch leaves no card unchecked.
CardRecord restoreCard(ReaderSession &session, CardRecord record, const PreparedRestore &prepared)
{
    const RestoreResult result = RunRestore(session, prepared.plan, prepared.keys, true);
    const RestoreTally tally = TallyRestore(prepared.plan, result);
    record.tally = tally;
    record.outcome = tally.allDone() && !result.stopped ? CardRecord::Outcome::Done : CardRecord::Outcome::Failed;
    record.stopped = result.stopped.has_value();
    // A session that met another card stopped there.
    if (const auto &change = session.cardChange())
        record.reason = QStringLiteral("stopped: ") + CardChangeText(result, *change);
    else if (result.stopped)
        record.reason = QStringLiteral("stopped: ") + result.stopped->message;
    else if (const QString failure = firstFailure(result); !failure.isEmpty())
        record.reason = failure;
    else if (tally.refused)
        record.reason = QStringLiteral("blocks of the template were refused to protect the card; restore --dry-run "
                                       "shows which");
    return record;
}

Check runBatchRestore(const BatchRestoreOptions &options, const CommonOptions &common, Output &out)
{
    const Result<PreparedRestore> prepared
        = PrepareRestore(QString::fromStdString(options.file), options.switches.restore, common, out);
    if (!prepared.ok())
        return prepared.failure();
    out.set("template", prepared.value().file);
    if (options.switches.dryRun)
        return PrintRestorePlan(prepared.value(), out);
    ReportSectorsUnknownInFile(prepared.value().plan, out);
    BatchJob job;
    job.name = QStringLiteral("restore");
    job.templateFile = prepared.value().file;
    job.claims = CardIssuing::Template{prepared.value().file, prepared.value().sha256};
    job.run = [&prepared](ReaderSession &session, CardRecord record) {
        return restoreCard(session, std::move(record), prepared.value());
    };
    return RunBatch(options.batch, common, out, job);
}

QString unknownBytes(const CardImage &image)
{
    return Counted(image.unknownByteCount(), QStringLiteral("byte unknown"), QStringLiteral("bytes unknown"));
}

CardRecord dumpCard(ReaderSession &session, CardRecord record, const QList<Key> &keys, const QString &dir,
                    const CommonOptions &common, Output &out)
{
    const DumpResult result = DumpCard(session, keys);
    if (result.stopped) {
        record.stopped = true;
        record.reason = QStringLiteral("stopped, nothing written: ") + result.stopped->message;
        return record;
    }
    // A dump that cannot be written ends the batch: the next card's could
    // not be either (a full disk, a folder gone).
    Result<ReservedDumpFile> reserved = ReservedDumpFile::Take(dir, record.uid, ChosenFormatName(common));
    if (!reserved.ok()) {
        record.reason = reserved.message();
        record.halt = reserved.failure();
        return record;
    }
    ReservedDumpFile name = std::move(reserved).value();
    if (const Check saved = SaveDump(name.path(), result.image, common, out); !saved.ok()) {
        record.reason = saved.message();
        record.halt = saved.failure();
        return record;
    }
    record.file = name.path();
    name.keep();
    const bool complete = result.image.complete() || result.completeButHiddenKeysB();
    record.outcome = complete ? CardRecord::Outcome::Done : CardRecord::Outcome::Failed;
    if (!complete && !result.problems.isEmpty())
        record.reason = QStringLiteral("%1, first in sector %2: %3")
                            .arg(unknownBytes(result.image))
                            .arg(result.problems.first().sector)
                            .arg(result.problems.first().text);
    else if (!complete)
        record.reason = unknownBytes(result.image);
    return record;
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
    BatchJob job;
    job.name = QStringLiteral("dump");
    job.run = [&](ReaderSession &session, CardRecord record) {
        return dumpCard(session, std::move(record), keys.value(), dir, common, out);
    };
    return RunBatch(options.batch, common, out, job);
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
    AddBatchSwitches(restore, restoreOptions->batch,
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
    AddBatchSwitches(dump, dumpOptions->batch,
                     "time, UID, the dump file, outcome, seconds, exchanges, reply bytes, reason");
    ChooseOnCallback(dump, run, dumpOptions, runBatchDump);
}

} // namespace kavrel::cli
