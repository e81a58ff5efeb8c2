#include "station/BatchRun.h"

#include "link/ReaderLink.h"
#include "link/WaitSlices.h"
#include "reader/ReaderSession.h"
#include "station/CardIssuing.h"
#include "station/IssueCard.h"
#include "station/ReaderOpening.h"

#include <QDateTime>
#include <QSet>

#include <chrono>

using kavrel::card::Uid;
using kavrel::link::Cancellation;
using kavrel::link::Pause;
using kavrel::link::ReaderLink;
using kavrel::reader::ProgressCallback;
using kavrel::reader::ReaderAnswer;
using kavrel::reader::ReaderSession;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::result::Check;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::station {

namespace {

using Stop = BatchSummary::Stop;

// Often enough that a card is taken at once, seldom enough that the line is
// mostly free: a G exchange takes about 2 ms at 115200 baud.
constexpr std::chrono::milliseconds PollPause{250};

// Polls G until changed takes an answer. A refused G is an empty field; an
// exchange that failed tells nothing and is asked again. False when the batch
// must stop: cancelled, or the session lost the reader.
template<typename Changed>
bool watchField(ReaderSession &session, const Cancellation &cancel, Changed changed)
{
    for (;;) {
        if (cancel.interrupted())
            return false;
        const auto id = session.cardId();
        if (session.lost())
            return false;
        if (changed(id))
            return true;
        Pause(cancel, PollPause);
    }
}

// The card that answers next; none when the batch must stop.
std::optional<Uid> awaitCard(ReaderSession &session, const Cancellation &cancel)
{
    std::optional<Uid> card;
    const auto answered = [&card](const ReaderAnswer<Uid> &id) {
        if (id.ok())
            card = id.value();
        return id.ok();
    };
    return watchField(session, cancel, answered) ? card : std::nullopt;
}

// Until the card leaves: the field is empty or another card answers.
bool awaitLeaving(ReaderSession &session, const Cancellation &cancel, const Uid &leaving)
{
    return watchField(session, cancel, [&leaving](const ReaderAnswer<Uid> &id) {
        return (id.ok() && id.value() != leaving) || id.refusedByReader();
    });
}

// Why a watch of the field ended.
void stopOfWatch(BatchSummary &summary, const ReaderSession &session, const Cancellation &cancel)
{
    if (cancel.interrupted() || !session.lost()) {
        summary.stop = Stop::Cancelled;
        return;
    }
    summary.stop = Stop::ReaderLost;
    summary.cause = session.lost();
}

void stopWith(BatchSummary &summary, Stop stop, const result::Failure &cause)
{
    summary.stop = stop;
    summary.cause = cause;
}

// The card's record as it starts: what the work is, with the template a
// restore claims the card for, or the job a card is issued a row of.
records::Record draftOf(const StationRecords &records, const Uid &uid, const BatchWork &work)
{
    if (const auto *restore = std::get_if<PreparedRestore>(&work)) {
        records::Record record = records.draft(RecordJob::Restore, uid);
        record.templateName = restore->file;
        record.templateSha256 = restore->sha256;
        return record;
    }
    if (const auto *issue = std::get_if<PreparedIssue>(&work)) {
        records::Record record = records.draft(RecordJob::Issue, uid);
        record.templateName = issue->templateName;
        record.templateSha256 = issue->templateSha256;
        record.issueJob = issue->job;
        if (issue->master)
            record.masterKeyId = issue->master->id;
        return record;
    }
    return records.draft(RecordJob::Dump, uid);
}

CardIssuing issuingOf(StationRecords &records, const BatchWork &work, bool repeat)
{
    if (const auto *issue = std::get_if<PreparedIssue>(&work))
        return CardIssuing(records, issue->job);
    return CardIssuing(records, std::holds_alternative<PreparedRestore>(work), repeat);
}

// The work on the card, timed from its start to its end, with the exchanges
// and reply bytes it took; row: the row a card issuing job's card took.
BatchCard runWork(ReaderSession &session, BatchCard card, const BatchWork &work,
                  const std::optional<records::IssueRow> &row, BatchObserver &observer)
{
    const int exchangesBefore = session.exchanges();
    const qint64 bytesBefore = session.replyBytes();
    const ProgressCallback progress = [&observer](int done, int total) { observer.progress(done, total); };
    card.record.startedAt = QDateTime::currentDateTimeUtc();
    if (const auto *restore = std::get_if<PreparedRestore>(&work))
        card = RestoreBatchCard(session, std::move(card), *restore, progress);
    else if (const auto *issue = std::get_if<PreparedIssue>(&work))
        card = IssueBatchCard(session, std::move(card), *issue, *row, observer);
    else
        card = DumpBatchCard(session, std::move(card), std::get<DumpToFolder>(work), progress);
    card.record.endedAt = QDateTime::currentDateTimeUtc();
    card.record.exchanges = session.exchanges() - exchangesBefore;
    card.record.replyBytes = session.replyBytes() - bytesBefore;
    return card;
}

// Cards by their last outcome: a card that failed and was done on a later
// try is done; its failed attempts are counted apart.
class Tally {
public:
    void count(const BatchCard &card)
    {
        switch (card.record.outcome) {
        case RecordOutcome::Success:
            ++done_;
            if (failing_.remove(card.uid))
                ++retried_;
            break;
        case RecordOutcome::Failed:
        case RecordOutcome::Incomplete:
            ++attempts_;
            failing_.insert(card.uid);
            break;
        case RecordOutcome::Skipped:
            ++skipped_;
            break;
        }
    }
    int done() const { return done_; }

    void into(BatchSummary &summary) const
    {
        summary.done = done_;
        summary.failed = int(failing_.size());
        summary.skipped = skipped_;
        summary.failedAttempts = attempts_;
        summary.doneAfterFailure = retried_;
    }

private:
    int done_ = 0;
    int skipped_ = 0;
    int attempts_ = 0;
    int retried_ = 0;
    QSet<Uid> failing_; // cards whose last attempt failed
};

void runCards(ReaderLink &link, BatchSetup &setup, const Cancellation &cancel, BatchObserver &observer,
              BatchSummary &summary)
{
    CardIssuing issuing = issuingOf(setup.records, setup.work, setup.repeat);
    Tally tally;
    while (setup.count == 0 || tally.done() < setup.count) {
        // A session per card: one that lost its card stays silent for good.
        ReaderSession session(link);
        observer.waitingForCard();
        const std::optional<Uid> uid = awaitCard(session, cancel);
        if (!uid) {
            stopOfWatch(summary, session, cancel);
            break;
        }
        observer.cardFound(*uid);
        BatchCard card{*uid, draftOf(setup.records, *uid, setup.work)};
        session.expectCard(*uid);
        // A card is never written without its claim in the store.
        const Result<std::optional<IssueSkip>> decided = issuing.before(*uid, card.record);
        if (decided.failedWith(FailureKind::Interrupted)) {
            summary.stop = Stop::Cancelled;
            break;
        }
        if (!decided.ok()) {
            stopWith(summary, Stop::ClaimFailed, decided.failure());
            summary.stoppedAt = *uid;
            break;
        }
        if (decided.value()) {
            card.skip = decided.value();
        } else {
            if (issuing.row())
                observer.rowTaken(*uid, *issuing.row());
            card = runWork(session, std::move(card), setup.work, issuing.row(), observer);
        }
        tally.count(card);
        // Logged, then reported, then stored: a card done is reported
        // however long the store takes to answer, or if it never does.
        const Check logged = setup.log ? setup.log->append(card.record) : Check();
        observer.cardReported(card);
        summary.cards.append(card);
        const Check stored = issuing.after(*uid, card.record);
        if (stored.ok()) {
            observer.recorded(*uid);
        } else {
            observer.notRecorded(*uid, stored.failure());
            summary.notRecorded.append(uid->text());
        }
        if (!logged.ok()) {
            stopWith(summary, Stop::LogNotWritten, logged.failure());
            break;
        }
        if (card.halt) {
            stopWith(summary, Stop::DumpNotWritten, *card.halt);
            break;
        }
        if (card.skip && card.skip->why == IssueSkip::Why::NoRowLeft) {
            summary.stop = Stop::NoRowLeft;
            summary.stoppedAt = *uid;
            break;
        }
        if (cancel.interrupted() || stored.failedWith(FailureKind::Interrupted)) {
            summary.stop = Stop::Cancelled;
            break;
        }
        // A store that can take nothing more would only refuse the next card.
        if (!stored.ok() && !issuing.storeUsable()) {
            stopWith(summary, Stop::StoreGone, stored.failure());
            break;
        }
        if (setup.count > 0 && tally.done() >= setup.count)
            break;
        ReaderSession watch(link);
        if (!awaitLeaving(watch, cancel, *uid)) {
            stopOfWatch(summary, watch, cancel);
            break;
        }
        observer.cardLeft(*uid);
    }
    tally.into(summary);
    summary.recorded = issuing.recorded();
}

} // namespace

BatchSummary RunBatch(BatchSetup setup, const Cancellation &cancel, BatchObserver &observer)
{
    BatchSummary summary;
    summary.store = setup.records.storeText();
    ReaderLink link;
    if (const Check opened = OpenReader(link, setup.device, cancel); !opened.ok()) {
        summary.notStarted = opened.failure();
        return summary;
    }
    observer.readerOpened();
    ReaderSession identity(link);
    setup.records.identifyReader(identity);
    runCards(link, setup, cancel, observer, summary);
    return summary;
}

} // namespace kavrel::station
