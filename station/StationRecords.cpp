#include "station/StationRecords.h"

#include "reader/ReaderSession.h"

using kavrel::card::Uid;
using kavrel::reader::ReaderSession;
using kavrel::reader::RestoreTally;
using kavrel::records::BlockCounts;
using kavrel::records::Claim;
using kavrel::records::ClaimOutcome;
using kavrel::records::IssueJob;
using kavrel::records::IssueRow;
using kavrel::records::Record;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::records::RecordStore;
using kavrel::records::RowTaking;
using kavrel::records::StoreOptions;
using kavrel::records::StoreUrl;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::Result;

namespace kavrel::station {

StationRecords::StationRecords(std::unique_ptr<RecordStore> store, StationIdentity identity)
    : store_(std::move(store))
    , identity_(std::move(identity))
{}

Result<StationRecords> StationRecords::Open(const StoreUrl &url, const StationIdentity &identity,
                                            const std::atomic<bool> *stop)
{
    if (url.isNone())
        return StationRecords(nullptr, identity);
    StoreOptions options;
    options.waits.stop = stop;
    Result<std::unique_ptr<RecordStore>> store = RecordStore::Open(url, options);
    if (!store.ok())
        return store.failure();
    return StationRecords(std::move(store).value(), identity);
}

QString StationRecords::storeText() const
{
    return store_ ? store_->url().display() : QStringLiteral("none");
}

void StationRecords::identifyReader(ReaderSession &session)
{
    if (!on())
        return;
    if (const auto serial = session.serialNumber(); serial.ok())
        readerSerial_ = QString::fromLatin1(serial.value());
    if (const auto version = session.version(); version.ok())
        readerVersion_ = QString::fromLatin1(version.value()).trimmed();
}

Record StationRecords::draft(RecordJob job, const std::optional<Uid> &uid) const
{
    Record record;
    record.uid = uid ? uid->text() : QString();
    record.job = job;
    record.station = identity_.station;
    record.operatorName = identity_.operatorName;
    record.readerSerial = readerSerial_;
    record.readerVersion = readerVersion_;
    record.startedAt = QDateTime::currentDateTimeUtc();
    record.toolVersion = identity_.tool;
    return record;
}

Result<ClaimOutcome> StationRecords::claim(const Record &draft, bool repeat)
{
    return store_->claim(draft, repeat);
}

Result<qint64> StationRecords::finish(const Claim &claim, Record record)
{
    if (!record.endedAt.isValid())
        record.endedAt = QDateTime::currentDateTimeUtc();
    return store_->finish(claim, record);
}

Result<qint64> StationRecords::insert(Record record)
{
    if (!on())
        return qint64(0);
    if (!record.endedAt.isValid())
        record.endedAt = QDateTime::currentDateTimeUtc();
    return store_->insert(record);
}

Result<IssueJob> StationRecords::issueJob(const QString &name)
{
    return store_->issueJob(name);
}

Result<RowTaking> StationRecords::takeIssueRow(const QString &job, const Uid &uid)
{
    return store_->takeIssueRow(job, uid.text(), identity_.station, identity_.operatorName);
}

Check StationRecords::finishIssueRow(const QString &job, const IssueRow &row, bool issued)
{
    return store_->finishIssueRow(job, row, issued);
}

Result<IssueRow> StationRecords::releaseIssueRow(const QString &job, const Uid &uid)
{
    return store_->releaseIssueRow(job, uid.text());
}

RecordOutcome JobOutcome(bool done, bool stopped)
{
    return done ? RecordOutcome::Success : stopped ? RecordOutcome::Incomplete : RecordOutcome::Failed;
}

BlockCounts CountsOf(const RestoreTally &tally)
{
    return BlockCounts{tally.written, tally.mayBeWritten, tally.failed, tally.skipped, tally.notTried};
}

QString NotRecorded(const Failure &failure)
{
    return QStringLiteral("not in the records store: %1").arg(failure.message);
}

std::optional<Failure> RecordSingleJob(StationRecords &records, ReaderSession &session, Record record)
{
    if (!records.on())
        return std::nullopt;
    ReaderSession identity(session.link());
    records.identifyReader(identity);
    const Record identified = records.draft(record.job, std::nullopt);
    record.readerSerial = identified.readerSerial;
    record.readerVersion = identified.readerVersion;
    const Result<qint64> inserted = records.insert(record);
    if (inserted.ok())
        return std::nullopt;
    return inserted.failure();
}

} // namespace kavrel::station
