#include "station/DumpJob.h"

#include "card/CardGeometry.h"
#include "card/DumpFile.h"
#include "reader/ReaderSession.h"
#include "result/CountedText.h"
#include "station/CardInField.h"
#include "station/CardOwnKeys.h"
#include "station/FreeDumpName.h"

using kavrel::card::BlockCount;
using kavrel::card::BlockSize;
using kavrel::card::DumpSave;
using kavrel::card::Uid;
using kavrel::card::WriteDumpFile;
using kavrel::link::Cancellation;
using kavrel::reader::AllSectors;
using kavrel::reader::DumpResult;
using kavrel::reader::ProgressCallback;
using kavrel::reader::ReaderSession;
using kavrel::reader::SearchKeys;
using kavrel::records::Record;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::result::Check;
using kavrel::result::Counted;
using kavrel::result::Result;

namespace kavrel::station {

namespace {

void saveTo(DumpReport &report, const QString &path, const DumpSetup &setup)
{
    const DumpSave saved = WriteDumpFile(path, report.result.image, setup.format);
    if (!saved.ok()) {
        report.notSaved = saved.failure();
        return;
    }
    report.written = path;
    report.lossy = saved.value().lossy;
}

// What was read goes to its file (or to the front end), or what was read
// before a stop beside it.
void saveDump(DumpReport &report, const DumpSetup &setup, DumpObserver &observer)
{
    const DumpResult &result = report.result;
    if (result.stopped) {
        if (setup.to != DumpTo::Observer && !NothingRead(result))
            saveTo(report, report.path + QStringLiteral(".partial"), setup);
        return;
    }
    if (setup.to == DumpTo::Observer) {
        if (const Check taken = observer.deliver(result.image); !taken.ok())
            report.notSaved = taken.failure();
        return;
    }
    saveTo(report, report.path, setup);
}

// The dump goes to the file named, under a free name taken now, or to the
// front end; what a stop leaves goes beside the file or the name.
void saveWhereItGoes(DumpReport &report, const DumpSetup &setup, const Uid &uid, DumpObserver &observer)
{
    if (setup.to == DumpTo::File)
        report.path = setup.file;
    if (setup.to != DumpTo::FreeName) {
        saveDump(report, setup, observer);
        return;
    }
    Result<ReservedDumpFile> reserved = ReservedDumpFile::Take(setup.folder, uid, setup.extension);
    if (!reserved.ok()) {
        report.notSaved = reserved.failure();
        return;
    }
    ReservedDumpFile name = std::move(reserved).value();
    report.path = name.path();
    // What a stop leaves goes beside the name, not under it.
    if (report.result.stopped)
        name.release();
    saveDump(report, setup, observer);
    // Written, even when the card left bytes unknown.
    if (report.written == report.path)
        name.keep();
}

DumpVerdict verdictOf(const DumpReport &report)
{
    if (report.result.stopped)
        return DumpVerdict::Stopped;
    return DumpComplete(report.result) && !report.notSaved ? DumpVerdict::Done : DumpVerdict::Failed;
}

// "12 bytes unknown, first in sector 3: ...", for the record of a dump
// that left bytes unknown.
QString unknownReason(const DumpResult &result)
{
    const QString unknown
        = Counted(result.image.unknownByteCount(), QStringLiteral("byte unknown"), QStringLiteral("bytes unknown"));
    if (result.problems.isEmpty())
        return unknown;
    return QStringLiteral("%1, first in sector %2: %3")
        .arg(unknown)
        .arg(result.problems.first().sector)
        .arg(result.problems.first().text);
}

QString reasonOf(const DumpReport &report)
{
    if (report.result.stopped)
        return QStringLiteral("stopped: ") + report.result.stopped->message;
    if (report.notSaved)
        return report.notSaved->message;
    return DumpComplete(report.result) ? QString() : unknownReason(report.result);
}

} // namespace

bool DumpComplete(const DumpResult &result)
{
    return result.image.complete() || result.completeButHiddenKeysB();
}

bool NothingRead(const DumpResult &result)
{
    return result.image.unknownByteCount() == BlockCount * BlockSize;
}

DumpReport RunDumpJob(DumpSetup setup, const Cancellation &cancel, DumpObserver &observer)
{
    DumpReport report;
    report.notStarted = WithCardInField(setup.device, cancel, observer, [&](ReaderSession &session, const Uid &uid) {
        report.uid = uid;
        Record record = setup.records.draft(RecordJob::Dump, uid);
        const SearchKeys keys = setup.ownKeys
            ? WithOwnKeys(setup.keys, setup.ownKeys->master, uid, AllSectors(), setup.ownKeys->system)
            : SearchKeys{setup.keys, {}};
        report.result = DumpCard(session, keys, [&observer](int done, int total) { observer.progress(done, total); });
        report.exchanges = session.exchanges();
        observer.cardRead(report.result, report.exchanges);
        saveWhereItGoes(report, setup, uid, observer);
        report.verdict = verdictOf(report);
        record.outcome = JobOutcome(report.verdict == DumpVerdict::Done, report.verdict == DumpVerdict::Stopped);
        record.exchanges = report.exchanges;
        record.replyBytes = session.replyBytes();
        record.dumpFile = report.written;
        record.reason = reasonOf(report);
        report.notRecorded = RecordSingleJob(setup.records, session, record);
    });
    return report;
}

BatchCard DumpBatchCard(ReaderSession &session, BatchCard card, const DumpToFolder &dump,
                        const ProgressCallback &progress)
{
    const DumpResult result = DumpCard(session, dump.keys, progress);
    if (result.stopped) {
        card.record.outcome = RecordOutcome::Incomplete;
        card.record.reason = QStringLiteral("stopped, nothing written: ") + result.stopped->message;
        return card;
    }
    Result<ReservedDumpFile> reserved = ReservedDumpFile::Take(dump.folder, card.uid, dump.extension);
    if (!reserved.ok()) {
        card.record.reason = reserved.message();
        card.halt = reserved.failure();
        return card;
    }
    ReservedDumpFile name = std::move(reserved).value();
    const DumpSave saved = WriteDumpFile(name.path(), result.image, dump.format);
    if (!saved.ok()) {
        card.record.reason = saved.message();
        card.halt = saved.failure();
        return card;
    }
    card.record.dumpFile = name.path();
    if (saved.value().lossy)
        card.zeroedBytes = result.image.unknownByteCount();
    name.keep();
    const bool complete = DumpComplete(result);
    card.record.outcome = complete ? RecordOutcome::Success : RecordOutcome::Failed;
    if (!complete)
        card.record.reason = unknownReason(result);
    return card;
}

} // namespace kavrel::station
