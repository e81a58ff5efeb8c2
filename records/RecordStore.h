#pragma once

#include "records/Claim.h"
#include "records/IssueJob.h"
#include "records/Record.h"
#include "records/RecordFilter.h"
#include "records/RecordSummary.h"
#include "records/Revocation.h"
#include "records/StoreUrl.h"
#include "records/StoreWaits.h"
#include "result/Result.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace kavrel::records {

class StoreThread;

struct StoreOptions {
    // How long each call waits for the store, and the flag that ends a wait.
    StoreWaits waits;
    // A claim still being written after this long, by the store's clock, is
    // taken to be left by a station that crashed. A card's restore takes
    // seconds; ten minutes leave room for a slow reader and none for a
    // forgotten claim to hold a card back for long.
    std::chrono::seconds staleClaimAge{600};
};

// The records of one store: every card job of every station that shares
// it, and the claims that issue a card once. Every failure to reach, read or
// write the store is FailureKind::Store, naming the URL (without a password)
// and the cause; a record refused for missing fields is FailureKind::Input;
// a call given up for the stop flag is FailureKind::Interrupted. The
// connection lives on a thread of its own, so every call (the open included)
// ends within the bounds of StoreOptions::waits, whatever the store does; the
// calls come from one thread at a time.
class RecordStore {
public:
    // Opens the store, making its tables or upgrading them to this
    // program's version; a store of a newer version is refused, naming both.
    static result::Result<std::unique_ptr<RecordStore>> Open(const StoreUrl &url, const StoreOptions &options = {});
    // Opens a store that is there, to read it, and makes nothing: no file,
    // folder or table. A store that is not there, or holds no tables of this
    // program, is refused as such (FailureKind::Store).
    static result::Result<std::unique_ptr<RecordStore>> OpenExisting(const StoreUrl &url,
                                                                     const StoreOptions &options = {});
    ~RecordStore();
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    const StoreUrl &url() const;
    // False once a call was given up or the connection to the server was
    // lost: every call fails at once from then on, naming the cause.
    bool usable() const;

    // Before a restore writes a card: claims the draft's (uid,
    // templateSha256) for the draft's station and operator, in one
    // transaction that only one station can win.
    // - Claimed: write the card, then finish(claim, record). With repeat, an
    //   issued card is claimed again as a re-issue referring to its issue.
    // - AlreadyIssued: do not write; issued says where and when (IssueText).
    // - BeingIssued: another station writes it now; holding says which.
    // - Revoked: never write it; revocation says when and why.
    // A claim left by a station that crashed is taken over (tookOverFrom
    // names it): at once when its holder was a process of this machine that
    // no longer runs, else once it is older than staleClaimAge.
    result::Result<ClaimOutcome> claim(const Record &draft, bool repeat);

    // After the card's job: records it and, in the same transaction, marks the
    // card issued (success) or lets the claim go (failed, incomplete: the card
    // is tried again when it is laid again). The uid, template, refersTo and
    // reissue come from the claim. The record's id.
    result::Result<qint64> finish(const Claim &claim, const Record &record);

    // A record without a claim: a dump, a self-test, a restore outside a
    // batch, or a skip (refersTo the issue it skipped for).
    result::Result<qint64> insert(const Record &record);
    // Many records in one transaction.
    result::Check insertMany(const QList<Record> &records);

    // The filter's records, newest first, one at a time; they come from the
    // store in parts of a thousand, each part a call.
    result::Check forEach(const RecordFilter &filter, const std::function<void(const Record &)> &visit);
    result::Result<QList<Record>> list(const RecordFilter &filter);
    // Per station, job and outcome of the filter's records: the cards (a
    // selftest's units), the jobs and the median seconds a job took.
    result::Result<QList<SummaryRow>> summary(const RecordFilter &filter);

    // Card issuing jobs (IssueJob.h). A job not in the store is refused
    // (FailureKind::Input), saying how to find the names.

    // Makes the job with its rows (one a card, their values by the job's
    // columns; empty ones for rows without columns), queued, in one
    // transaction; a name taken is refused. The job's id.
    result::Result<qint64> createIssueJob(const IssueJob &job, const QList<QHash<QString, QString>> &rows);
    // The job with its template's bytes.
    result::Result<IssueJob> issueJob(const QString &name);
    // The job and its rows counted by state.
    result::Result<IssueJobStatus> issueJobStatus(const QString &name);
    // Every job, the earliest made first, with its rows counted.
    result::Result<QList<IssueJobStatus>> issueJobs();
    // For a card laid at a station, in one transaction that gives a row to one
    // card and a card one row of the job:
    // - Taken: the card's row (again when a try of it failed part way), else
    //   the next queued one; write the card, then finishIssueRow.
    // - AlreadyIssued: the card holds its row of the job already.
    // - Revoked: the card is never issued.
    // - NoneLeft: every row is another card's.
    result::Result<RowTaking> takeIssueRow(const QString &job, const QString &uid, const QString &station,
                                           const QString &operatorName);
    // The taken row is issued to its card, or failed on it (the card keeps
    // the row and gets it again when laid again).
    result::Check finishIssueRow(const QString &job, const IssueRow &row, bool issued);
    // The card's row, not issued, goes back to the queue for the next card;
    // the row as it was.
    result::Result<IssueRow> releaseIssueRow(const QString &job, const QString &uid);
    // A row issued to a card revoked since is queued again for a new card,
    // as a new row with its values and sequence: the new row.
    result::Result<IssueRow> reissueIssueRow(const QString &job, int number);
    // The job and every row, in order of their numbers.
    result::Result<IssueManifest> issueManifest(const QString &job);

    // Records the card as revoked: no job or claim takes it from then on. A
    // card revoked already is refused (FailureKind::Input), saying when.
    result::Result<Revocation> revoke(const Revocation &revocation);
    // Every revoked card, the earliest revoked first.
    result::Result<QList<Revocation>> revocations();

private:
    RecordStore(std::unique_ptr<StoreThread> thread, const StoreOptions &options);

    std::unique_ptr<StoreThread> thread_;
    StoreOptions options_;
};

} // namespace kavrel::records
