#include "cli/BatchRun.h"

#include "cli/BatchLog.h"
#include "cli/CardIssuing.h"
#include "cli/CardSession.h"
#include "cli/Interruption.h"
#include "cli/Output.h"
#include "cli/RecordsChoice.h"
#include "cli/WholeNumber.h"
#include "reader/ReaderSession.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSet>
#include <QThread>

#include <cstdio>
#include <limits>
#include <memory>

using kavrel::card::Uid;
using kavrel::link::ReaderLink;
using kavrel::reader::ReaderAnswer;
using kavrel::reader::ReaderSession;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

using kavrel::station::NotRecorded;
using kavrel::station::StationRecords;

namespace kavrel::cli {

namespace {

// Often enough that a card is taken at once, seldom enough that the line is
// mostly free: a G exchange takes about 2 ms at 115200 baud.
constexpr int PollMs = 250;
constexpr int PollSliceMs = 25;

const QString InterruptedText = QStringLiteral("interrupted");

// A pause between two polls that ends early on SIGINT or SIGTERM.
void pause()
{
    for (int waited = 0; waited < PollMs && !Interrupted(); waited += PollSliceMs)
        QThread::msleep(PollSliceMs);
}

// Why the batch cannot go on: an interruption, or the session lost the reader.
QString stopOf(const ReaderSession &session)
{
    return Interrupted() || !session.lost() ? InterruptedText : session.lost()->message;
}

// Polls G until changed takes an answer. A refused G is an empty field; an
// exchange that failed tells nothing and is asked again. False when the batch
// must stop (stopOf says why).
template<typename Changed>
bool watchField(ReaderSession &session, Changed changed)
{
    for (;;) {
        if (Interrupted())
            return false;
        const auto id = session.cardId();
        if (session.lost())
            return false;
        if (changed(id))
            return true;
        pause();
    }
}

// The card that answers next; none when the batch must stop.
std::optional<Uid> awaitCard(ReaderSession &session)
{
    std::optional<Uid> card;
    const auto answered = [&card](const ReaderAnswer<Uid> &id) {
        if (id.ok())
            card = id.value();
        return id.ok();
    };
    return watchField(session, answered) ? card : std::nullopt;
}

// Until the card leaves: the field is empty or another card answers.
bool awaitLeaving(ReaderSession &session, const Uid &leaving)
{
    return watchField(session, [&leaving](const ReaderAnswer<Uid> &id) {
        return (id.ok() && id.value() != leaving) || id.refusedByReader();
    });
}

CardRecord runJob(ReaderSession &session, const CardRecord &card, const CardJob &job)
{
    const int exchangesBefore = session.exchanges();
    const qint64 bytesBefore = session.replyBytes();
    QElapsedTimer timer;
    timer.start();
    CardRecord record = job(session, card);
    record.seconds = double(timer.nsecsElapsed()) / 1e9;
    record.exchanges = session.exchanges() - exchangesBefore;
    record.replyBytes = session.replyBytes() - bytesBefore;
    return record;
}

// Cards by their last outcome: a card that failed and was done on a later
// try is done; its failed attempts are counted apart.
class Tally {
public:
    void count(const CardRecord &record)
    {
        switch (record.outcome) {
        case CardRecord::Outcome::Done:
            ++done_;
            if (failing_.remove(record.uid))
                ++retried_;
            break;
        case CardRecord::Outcome::Failed:
            ++attempts_;
            failing_.insert(record.uid);
            break;
        case CardRecord::Outcome::Skipped:
            ++skipped_;
            break;
        }
    }
    int done() const { return done_; }
    int failed() const { return int(failing_.size()); }

    void report(Output &out, const QJsonArray &cards, const QString &stopped) const
    {
        out.set("done", done_);
        out.set("failed", failed());
        out.set("skipped", skipped_);
        out.set("failedAttempts", attempts_);
        out.set("cards", cards);
        QString summary
            = QStringLiteral("batch: done %1, failed %2, skipped %3").arg(done_).arg(failed()).arg(skipped_);
        if (retried_ > 0)
            summary += QStringLiteral(" (%1 done after a failed attempt; the log has every attempt)").arg(retried_);
        if (!stopped.isEmpty()) {
            out.set("stopped", stopped);
            summary += QStringLiteral("; stopped: ") + stopped;
        }
        out.line(summary);
    }

private:
    int done_ = 0;
    int skipped_ = 0;
    int attempts_ = 0; // failed attempts, also of cards done later
    int retried_ = 0;
    QSet<Uid> failing_; // cards whose last attempt failed
};

// How the batch ends: the first failure that stopped it, else a stop that
// was not asked for, else the cards that failed; but a card that is not in
// the store outweighs them all (exit status 4), and each such card is named.
Check ending(const std::optional<Failure> &failure, const QString &stopped, const Tally &tally,
             const QStringList &unrecorded, const QString &store, bool logged, Output &out)
{
    Check ended = tally.failed() > 0 ? Check(Said(FailureKind::Incomplete)) : Check();
    if (failure)
        ended = *failure;
    else if (!stopped.isEmpty() && stopped != InterruptedText)
        ended = Failure{FailureKind::Lost, QStringLiteral("batch stopped: %1").arg(stopped)};
    if (unrecorded.isEmpty())
        return ended;
    if (!ended.ok() && !ended.message().isEmpty())
        out.error(ended.message());
    return Failure{FailureKind::Store,
                   QStringLiteral("not in the records store %1: %2%3")
                       .arg(store, Listed(QStringLiteral("card"), QStringLiteral("cards"), unrecorded),
                            logged ? QStringLiteral(" (see --log)") : QString())};
}

Check runCards(ReaderLink &link, const BatchSettings &settings, Output &out, const BatchJob &job, CardIssuing &issuing,
               BatchLog *log)
{
    Tally tally;
    QJsonArray cards;
    QString stopped;
    std::optional<Failure> failure;
    QStringList unrecorded; // cards reported and logged whose record the store did not take
    while (settings.count == 0 || tally.done() < settings.count) {
        // A session per card: one that lost its card stays silent for good.
        ReaderSession session(link);
        PrintError(QStringLiteral("waiting for a card; Ctrl+C ends the batch"));
        const std::optional<Uid> uid = awaitCard(session);
        if (!uid) {
            stopped = stopOf(session);
            break;
        }
        CardRecord card(*uid);
        card.job = job.name;
        card.templateFile = job.templateFile;
        session.expectCard(*uid);
        // A card is never written without its claim in the store.
        const Result<std::optional<CardRecord>> decided = issuing.before(card);
        if (decided.failedWith(FailureKind::Interrupted)) {
            stopped = InterruptedText;
            break;
        }
        if (!decided.ok()) {
            failure = Failure{decided.kind(),
                              QStringLiteral("batch stopped before card %1 was written: %2; %3, %4")
                                  .arg(uid->text(), decided.message(),
                                       Counted(tally.done(), QStringLiteral("card done"), QStringLiteral("cards done")),
                                       Counted(issuing.recorded(), QStringLiteral("record in the store"),
                                               QStringLiteral("records in the store")))};
            stopped = decided.message();
            break;
        }
        CardRecord record = decided.value() ? *decided.value() : runJob(session, card, job.run);
        record.time = QDateTime::currentDateTimeUtc();
        tally.count(record);
        // Logged, then shown, then stored: a card done is reported however
        // long the store takes to answer, or if it never does.
        const Check logged = log ? log->append(record) : Check();
        out.line(record.line());
        std::fflush(stdout);
        cards.append(record.json());
        const Check stored = issuing.after(record);
        if (!stored.ok()) {
            out.error(QStringLiteral("card %1: %2").arg(uid->text(), NotRecorded(stored.failure())));
            unrecorded.append(uid->text());
        }
        if (!logged.ok() || record.halt) {
            failure = logged.ok() ? *record.halt : logged.failure();
            stopped = failure->message;
            break;
        }
        if (Interrupted() || stored.failedWith(FailureKind::Interrupted)) {
            stopped = InterruptedText;
            break;
        }
        // A store that can take nothing more would only refuse the next card.
        if (!stored.ok() && !issuing.storeUsable()) {
            stopped = stored.message();
            failure = Said(FailureKind::Store);
            break;
        }
        if (settings.count > 0 && tally.done() >= settings.count)
            break;
        ReaderSession watch(link);
        if (!awaitLeaving(watch, *uid)) {
            stopped = stopOf(watch);
            break;
        }
    }
    tally.report(out, cards, stopped);
    return ending(failure, stopped, tally, unrecorded, issuing.storeText(), log != nullptr, out);
}

} // namespace

void AddBatchSwitches(CLI::App *sub, BatchSettings &settings, const std::string &logFields)
{
    sub->add_option("--count", settings.count,
                    "stop once N cards are done (failed and skipped cards do not count); default: until Ctrl+C")
        ->check(WholeNumber("--count", 1, std::numeric_limits<int>::max()));
    sub->add_flag("--repeat", settings.repeat,
                  "do a card again that was done already (a restore: issued with this template, as the records "
                  "store says; else done in this run); without it such a card is skipped");
    sub->add_option("--log", settings.log,
                    "add one record a card (" + logFields
                        + ") to FILE, CSV or JSON Lines by its extension (.csv, .jsonl); every attempt is recorded");
}

Check RunBatch(const BatchSettings &settings, const CommonOptions &common, Output &out, const BatchJob &job)
{
    std::unique_ptr<BatchLog> log;
    if (!settings.log.empty()) {
        Result<std::unique_ptr<BatchLog>> opened = BatchLog::Open(QString::fromStdString(settings.log));
        if (!opened.ok())
            return opened.failure();
        log = std::move(opened).value();
    }
    Result<StationRecords> opened = OpenStationRecords(common);
    if (!opened.ok())
        return opened.failure();
    StationRecords records = std::move(opened).value();
    out.set("records", records.storeText());
    CardIssuing issuing(records, job.claims, settings.repeat);
    return WithReader(common, out, [&](ReaderLink &link) {
        ReaderSession identity(link);
        records.identifyReader(identity);
        return runCards(link, settings, out, job, issuing, log.get());
    });
}

} // namespace kavrel::cli
