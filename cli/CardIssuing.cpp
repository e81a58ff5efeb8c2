#include "cli/CardIssuing.h"

using kavrel::records::BlockCounts;
using kavrel::records::ClaimOutcome;
using kavrel::records::JobNamed;
using kavrel::records::Record;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

CardRecord skipped(CardRecord card, const QString &reason)
{
    card.outcome = CardRecord::Outcome::Skipped;
    card.reason = reason;
    return card;
}

RecordOutcome outcomeOf(const CardRecord &card)
{
    switch (card.outcome) {
    case CardRecord::Outcome::Done:
        return RecordOutcome::Success;
    case CardRecord::Outcome::Skipped:
        return RecordOutcome::Skipped;
    case CardRecord::Outcome::Failed:
        break;
    }
    return card.stopped ? RecordOutcome::Incomplete : RecordOutcome::Failed;
}

} // namespace

CardIssuing::CardIssuing(StationRecords &records, std::optional<Template> claims, bool repeat)
    : records_(records)
    , claims_(std::move(claims))
    , repeat_(repeat)
{}

Record CardIssuing::storeRecordOf(const CardRecord &card) const
{
    Record record = records_.draft(JobNamed(card.job).value_or(RecordJob::Restore), card.uid);
    record.startedAt = startedAt_;
    if (claims_) {
        record.templateName = claims_->name;
        record.templateSha256 = claims_->sha256;
    }
    record.outcome = outcomeOf(card);
    if (card.tally)
        record.counts = BlockCounts{card.tally->written, card.tally->mayBeWritten, card.tally->failed,
                                    card.tally->skipped, card.tally->notTried};
    record.exchanges = card.exchanges;
    record.dumpFile = card.file;
    return record;
}

Result<std::optional<CardRecord>> CardIssuing::before(const CardRecord &card)
{
    claim_.reset();
    startedAt_ = QDateTime::currentDateTimeUtc();
    if (!records_.on() || !claims_) {
        if (done_.contains(card.uid) && !repeat_)
            return std::optional(skipped(card, QStringLiteral("already done in this run; --repeat does it again")));
        return std::optional<CardRecord>();
    }
    Record draft = storeRecordOf(card);
    const Result<ClaimOutcome> claimed = records_.claim(draft, repeat_);
    if (!claimed.ok())
        return claimed.failure();
    const ClaimOutcome &outcome = claimed.value();
    switch (outcome.status) {
    case ClaimOutcome::Status::Claimed:
        claim_ = outcome.claim;
        return std::optional<CardRecord>();
    case ClaimOutcome::Status::AlreadyIssued: {
        const CardRecord skip
            = skipped(card, IssueText(*outcome.issued) + QStringLiteral("; skipped (--repeat issues it again)"));
        draft.outcome = RecordOutcome::Skipped;
        draft.refersTo = outcome.issued->id;
        if (const Result<qint64> inserted = records_.insert(draft); !inserted.ok())
            return inserted.failure();
        ++recorded_;
        return std::optional(skip);
    }
    case ClaimOutcome::Status::BeingIssued:
        break;
    }
    const CardRecord skip = skipped(card,
                                    QStringLiteral("card %1 is being issued at station %2 since %3 UTC; skipped")
                                        .arg(QString::fromLatin1(card.uid), outcome.holding.station,
                                             outcome.holding.since.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    draft.outcome = RecordOutcome::Skipped;
    if (const Result<qint64> inserted = records_.insert(draft); !inserted.ok())
        return inserted.failure();
    ++recorded_;
    return std::optional(skip);
}

Check CardIssuing::after(const CardRecord &record)
{
    if (record.outcome == CardRecord::Outcome::Done)
        done_.insert(record.uid);
    if (!records_.on() || record.outcome == CardRecord::Outcome::Skipped)
        return {};
    const Record stored = storeRecordOf(record);
    const Result<qint64> written = claim_ ? records_.finish(*claim_, stored) : records_.insert(stored);
    claim_.reset();
    if (!written.ok())
        return written.failure();
    ++recorded_;
    return {};
}

} // namespace kavrel::cli
