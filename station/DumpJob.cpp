#include "station/DumpJob.h"

#include "card/CardGeometry.h"
#include "card/DumpFile.h"
#include "link/ReaderLink.h"
#include "reader/ReaderSession.h"
#include "result/CountedText.h"
#include "station/CardInField.h"
#include "station/FreeDumpName.h"

using kavrel::card::BlockCount;
using kavrel::card::BlockSize;
using kavrel::card::DumpSave;
using kavrel::card::Uid;
using kavrel::card::WriteDumpFile;
using kavrel::link::Cancellation;
using kavrel::link::ReaderLink;
using kavrel::reader::DumpResult;
using kavrel::reader::ProgressCallback;
using kavrel::reader::ReaderSession;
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
    ReaderLink link;
    ReaderSession session(link);
    const Result<Uid> uid = TakeUpCard(link, session, setup.device, cancel, observer);
    if (!uid.ok()) {
        report.notStarted = uid.failure();
        return report;
    }
    report.uid = uid.value();
    Record record = setup.records.draft(RecordJob::Dump, uid.value());
    report.result = DumpCard(session, setup.keys, [&observer](int done, int total) { observer.progress(done, total); });
    report.exchanges = session.exchanges();
    observer.cardRead(report.result, report.exchanges);
    std::optional<ReservedDumpFile> name;
    if (setup.to == DumpTo::File)
        report.path = setup.file;
    if (setup.to == DumpTo::FreeName) {
        Result<ReservedDumpFile> reserved = ReservedDumpFile::Take(setup.folder, uid.value(), setup.extension);
        if (reserved.ok()) {
            name.emplace(std::move(reserved).value());
            report.path = name->path();
            // What a stop leaves goes beside the name, not under it.
            if (report.result.stopped)
                name->release();
        } else {
            report.notSaved = reserved.failure();
        }
    }
    if (!report.notSaved)
        saveDump(report, setup, observer);
    // Written, even when the card left bytes unknown.
    if (name && !report.written.isEmpty() && report.written == report.path)
        name->keep();
    report.verdict = verdictOf(report);
    record.outcome = JobOutcome(report.verdict == DumpVerdict::Done, report.verdict == DumpVerdict::Stopped);
    record.exchanges = report.exchanges;
    record.replyBytes = session.replyBytes();
    record.dumpFile = report.written;
    record.reason = reasonOf(report);
    report.notRecorded = RecordSingleJob(setup.records, session, record);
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
