#include "station/RestoreJob.h"

#include "card/CardGeometry.h"
#include "card/DumpFile.h"
#include "card/KeyList.h"
#include "records/Record.h"
#include "station/CardInField.h"

using kavrel::card::AddKeys;
using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::KeepsUnknownBytes;
using kavrel::card::Key;
using kavrel::card::SectorCount;
using kavrel::card::Uid;
using kavrel::link::Cancellation;
using kavrel::reader::ProgressCallback;
using kavrel::reader::ReaderSession;
using kavrel::reader::RestoreOptions;
using kavrel::reader::RestoreOutcome;
using kavrel::reader::RestoreResult;
using kavrel::reader::RestoreTally;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::records::TemplateSha256;

namespace kavrel::station {

namespace {

QList<Key> withFileKeys(QList<Key> keys, const CardImage &file)
{
    for (int sector = 0; sector < SectorCount; ++sector)
        if (const auto bytes = file.keyA(sector))
            if (const auto key = Key::FromBytes(*bytes))
                AddKeys(keys, {*key});
    return keys;
}

RestoreVerdict verdictOf(const RestoreResult &result, const RestoreTally &tally)
{
    if (result.stopped)
        return RestoreVerdict::Stopped;
    return tally.allDone() ? RestoreVerdict::Done : RestoreVerdict::Failed;
}

RecordOutcome outcomeOf(RestoreVerdict verdict)
{
    return JobOutcome(verdict == RestoreVerdict::Done, verdict == RestoreVerdict::Stopped);
}

// The first write that did not go through or was not verified.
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

// Why a restore of a card did not do all it should, in one sentence for its
// record; a session that met another card stopped there.
struct Shortfall {
    QString reason;
    bool guardedBlocks = false; // the reason is the write guards' refusal
};
Shortfall shortfallOf(const RestoreResult &result, const RestoreTally &tally, const ReaderSession &session)
{
    if (const auto &change = session.cardChange())
        return {QStringLiteral("stopped: ") + CardChangeText(result, *change)};
    if (result.stopped)
        return {QStringLiteral("stopped: ") + result.stopped->message};
    if (const QString failure = firstFailure(result); !failure.isEmpty())
        return {failure};
    if (tally.refused)
        return {QStringLiteral("blocks of the template were refused to protect the card"), true};
    return {};
}

} // namespace

PreparedRestore PrepareRestore(const RestoreTemplate &source, const QList<Key> &given, const RestoreOptions &options)
{
    RestoreOptions restore = options;
    restore.fileMarksUnknown = KeepsUnknownBytes(source.format);
    const QString sha256
        = TemplateSha256(source.bytes ? *source.bytes : FormatDump(source.image, DumpFormat::Json).contents);
    return PreparedRestore{source.name, sha256, PlanRestore(source.image, restore), withFileKeys(given, source.image)};
}

RestoreReport RunRestoreJob(RestoreSetup setup, const Cancellation &cancel, CardJobObserver &observer)
{
    RestoreReport report;
    report.notStarted = WithCardInField(setup.device, cancel, observer, [&](ReaderSession &session, const Uid &uid) {
        report.uid = uid;
        records::Record record = setup.records.draft(RecordJob::Restore, uid);
        const PreparedRestore &prepared = setup.prepared;
        report.result = RunRestore(session, prepared.plan, prepared.keys, setup.verify,
                                   [&observer](int done, int total) { observer.progress(done, total); });
        report.tally = TallyRestore(prepared.plan, report.result);
        report.verdict = verdictOf(report.result, report.tally);
        report.cardChange = session.cardChange();
        report.exchanges = session.exchanges();
        record.templateName = prepared.file;
        record.templateSha256 = prepared.sha256;
        record.outcome = outcomeOf(report.verdict);
        record.counts = CountsOf(report.tally);
        record.exchanges = session.exchanges();
        record.replyBytes = session.replyBytes();
        record.reason = shortfallOf(report.result, report.tally, session).reason;
        report.notRecorded = RecordSingleJob(setup.records, session, record);
    });
    return report;
}

BatchCard RestoreBatchCard(ReaderSession &session, BatchCard card, const PreparedRestore &prepared,
                           const ProgressCallback &progress)
{
    const RestoreResult result = RunRestore(session, prepared.plan, prepared.keys, true, progress);
    const RestoreTally tally = TallyRestore(prepared.plan, result);
    card.record.counts = CountsOf(tally);
    card.record.outcome = outcomeOf(verdictOf(result, tally));
    const Shortfall shortfall = shortfallOf(result, tally, session);
    card.record.reason = shortfall.reason;
    card.guardedBlocks = shortfall.guardedBlocks;
    return card;
}

} // namespace kavrel::station
