#pragma once

#include "card/Uid.h"
#include "cli/CommonOptions.h"
#include "reader/CardRestore.h"
#include "records/Claim.h"
#include "records/Record.h"
#include "records/RecordStore.h"
#include "result/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

namespace kavrel::reader {
class ReaderSession;
}

namespace kavrel::cli {

class Output;

// The records one run of the tool keeps: the store the options choose (none
// when records are off), and what every record of the run carries (station,
// operator, the reader, the tool's version). Opened before anything is sent,
// so a store that cannot be reached stops the run before the card is touched.
class StationRecords {
public:
    // A Store failure, naming the URL and the cause, when the store cannot be
    // opened; refused when its URL is malformed or a name on the command
    // line cannot be shown as it is (ChosenStation, ChosenOperator).
    static result::Result<StationRecords> Open(const CommonOptions &options);

    // The names every record of the run carries, records on or off.
    const QString &station() const { return station_; }
    const QString &operatorName() const { return operator_; }

    bool on() const { return store_ != nullptr; }
    // False once the store was given up or its connection lost (RecordStore::usable).
    bool usable() const { return !store_ || store_->usable(); }
    // The store as the operator reads it in messages, without a password.
    QString storeText() const;

    // The reader's serial number and version, for every record of the run;
    // asked (S, V) on a session of their own, so a job's counts stay its own.
    void identifyReader(reader::ReaderSession &session);

    // A record of this run for a card job that starts now.
    // uid: the card the job met; none for a selftest that saw no card.
    records::Record draft(records::RecordJob job, const std::optional<card::Uid> &uid) const;

    result::Result<records::ClaimOutcome> claim(const records::Record &draft, bool repeat);
    result::Result<qint64> finish(const records::Claim &claim, records::Record record);
    result::Result<qint64> insert(records::Record record);

private:
    StationRecords(std::unique_ptr<records::RecordStore> store, QString station, QString operatorName);

    std::shared_ptr<records::RecordStore> store_;
    QString station_;
    QString operator_;
    QString readerSerial_;
    QString readerVersion_;
};

// A job's outcome in the store: success when it did what it should, else
// incomplete when it stopped before its end, else failed.
records::RecordOutcome JobOutcome(bool done, bool stopped);

// A restore's blocks by what became of them.
records::BlockCounts CountsOf(const reader::RestoreTally &tally);

// "not in the records store" and why, for a job whose record did not go in.
QString NotRecorded(const result::Failure &failure);

// A single job's record into the store, the reader identified on a session
// of its own: the job's result, or, when the job did what it should and the
// store did not take its record, a Store failure saying so. Either way a
// record that did not go in is said.
result::Check RecordOneJob(StationRecords &records, reader::ReaderSession &session, records::Record record,
                           const result::Check &job, Output &out);

} // namespace kavrel::cli
