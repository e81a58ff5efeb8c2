#pragma once

#include "card/Uid.h"
#include "reader/CardRestore.h"
#include "records/Claim.h"
#include "records/IssueJob.h"
#include "records/Record.h"
#include "records/RecordStore.h"
#include "records/StoreUrl.h"
#include "result/Result.h"
#include "station/StationIdentity.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace kavrel::reader {
class ReaderSession;
}

namespace kavrel::station {

// The records one job keeps: its store (none when records are off), and what
// every record of the job carries (station, operator, the reader, the
// program). Opened before anything is sent, so a store that cannot be reached
// stops the job before the card is touched.
class StationRecords {
public:
    // A Store failure, naming the URL and the cause, when the store cannot be
    // opened. stop gives up any wait on the store once it is set (the job's
    // cancellation); none never does.
    static result::Result<StationRecords> Open(const records::StoreUrl &url, const StationIdentity &identity,
                                               const std::atomic<bool> *stop = nullptr);

    // The names every record of the job carries, records on or off.
    const StationIdentity &identity() const { return identity_; }

    bool on() const { return store_ != nullptr; }
    // False once the store was given up or its connection lost (RecordStore::usable).
    bool usable() const { return !store_ || store_->usable(); }
    // The store as the operator reads it in messages, without a password.
    QString storeText() const;

    // The reader's serial number and version, for every record of the job;
    // asked (S, V) on a session of their own, so a job's counts stay its own.
    void identifyReader(reader::ReaderSession &session);

    // A record of this job for a card job that starts now.
    // uid: the card the job met; none for a selftest that saw no card.
    records::Record draft(records::RecordJob job, const std::optional<card::Uid> &uid) const;

    result::Result<records::ClaimOutcome> claim(const records::Record &draft, bool repeat);
    // The record's end time is now unless the job set it.
    result::Result<qint64> finish(const records::Claim &claim, records::Record record);
    result::Result<qint64> insert(records::Record record);

    // A card issuing job's rows (RecordStore), taken at this station by its
    // operator; records must be on.
    result::Result<records::IssueJob> issueJob(const QString &name);
    result::Result<records::RowTaking> takeIssueRow(const QString &job, const card::Uid &uid);
    result::Check finishIssueRow(const QString &job, const records::IssueRow &row, bool issued);
    result::Result<records::IssueRow> releaseIssueRow(const QString &job, const card::Uid &uid);

private:
    StationRecords(std::unique_ptr<records::RecordStore> store, StationIdentity identity);

    std::shared_ptr<records::RecordStore> store_;
    StationIdentity identity_;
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
// of its own: why the store did not take it; none when it did, or when
// records are off.
std::optional<result::Failure> RecordSingleJob(StationRecords &records, reader::ReaderSession &session,
                                               records::Record record);

} // namespace kavrel::station
