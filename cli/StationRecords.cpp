#include "cli/StationRecords.h"

#include "Version.h"
#include "cli/Output.h"
#include "cli/RecordsChoice.h"
#include "reader/ReaderSession.h"

using kavrel::card::Uid;
using kavrel::reader::ReaderSession;
using kavrel::reader::RestoreTally;
using kavrel::records::BlockCounts;
using kavrel::records::Claim;
using kavrel::records::ClaimOutcome;
using kavrel::records::Record;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::records::RecordStore;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::cli {

StationRecords::StationRecords(std::unique_ptr<RecordStore> store, QString station, QString operatorName)
    : store_(std::move(store))
    , station_(std::move(station))
    , operator_(std::move(operatorName))
{}

Result<StationRecords> StationRecords::Open(const CommonOptions &options)
{
    const Result<QString> station = ChosenStation(options);
    if (!station.ok())
        return station.failure();
    const Result<QString> operatorName = ChosenOperator(options);
    if (!operatorName.ok())
        return operatorName.failure();
    Result<std::unique_ptr<RecordStore>> store = OpenChosenStore(options);
    if (!store.ok())
        return store.failure();
    return StationRecords(std::move(store).value(), station.value(), operatorName.value());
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
    record.station = station_;
    record.operatorName = operator_;
    record.readerSerial = readerSerial_;
    record.readerVersion = readerVersion_;
    record.startedAt = QDateTime::currentDateTimeUtc();
    record.toolVersion = QStringLiteral("kavrel-m1-cli ") + QString::fromLatin1(KavrelVersion);
    return record;
}

Result<ClaimOutcome> StationRecords::claim(const Record &draft, bool repeat)
{
    return store_->claim(draft, repeat);
}

Result<qint64> StationRecords::finish(const Claim &claim, Record record)
{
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

Check RecordOneJob(StationRecords &records, ReaderSession &session, Record record, const Check &job, Output &out)
{
    if (!records.on())
        return job;
    ReaderSession identity(session.link());
    records.identifyReader(identity);
    const Record identified = records.draft(record.job, std::nullopt);
    record.readerSerial = identified.readerSerial;
    record.readerVersion = identified.readerVersion;
    const Result<qint64> inserted = records.insert(record);
    if (inserted.ok())
        return job;
    if (!job.ok()) {
        out.error(NotRecorded(inserted.failure()));
        return job;
    }
    return Failure{FailureKind::Store, NotRecorded(inserted.failure())};
}

} // namespace kavrel::cli
