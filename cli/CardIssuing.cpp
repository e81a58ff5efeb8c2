#include "cli/CardIssuing.h"

#include "result/PrintableText.h"

using kavrel::records::ClaimOutcome;
using kavrel::records::JobNamed;
using kavrel::records::Record;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::result::Check;
using kavrel::result::PrintableText;
using kavrel::result::Result;

using kavrel::station::CountsOf;
using kavrel::station::JobOutcome;
using kavrel::station::StationRecords;

namespace kavrel::cli {

namespace {

CardRecord skipped(CardRecord card, const QString &reason)
{
    card.outcome = CardRecord::Outcome::Skipped;
    card.reason = reason;
    return card;
}

// Why a card claimed in vain is skipped; the store's text is another station's.
QString skipReason(const CardRecord &card, const ClaimOutcome &outcome)
{
    switch (outcome.status) {
    case ClaimOutcome::Status::AlreadyIssued:
        return IssueText(*outcome.issued) + QStringLiteral("; skipped (--repeat issues it again)");
    case ClaimOutcome::Status::Revoked:
        return PrintableText(RevocationText(*outcome.revocation))
            + QStringLiteral("; skipped: a revoked card is never issued");
    case ClaimOutcome::Status::BeingIssued:
    case ClaimOutcome::Status::Claimed:
        break;
    }
    return QStringLiteral("card %1 is being issued at station %2 since %3 UTC; skipped")
        .arg(card.uid.text(), outcome.holding.station,
             outcome.holding.since.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

RecordOutcome outcomeOf(const CardRecord &card)
{
    if (card.outcome == CardRecord::Outcome::Skipped)
        return RecordOutcome::Skipped;
    return JobOutcome(card.outcome == CardRecord::Outcome::Done, card.stopped);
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
        record.counts = CountsOf(*card.tally);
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
    if (outcome.status == ClaimOutcome::Status::Claimed) {
        claim_ = outcome.claim;
        return std::optional<CardRecord>();
    }
    const bool issued = outcome.status == ClaimOutcome::Status::AlreadyIssued;
    const QString reason = skipReason(card, outcome);
    // The skip is recorded too, referring to the issue it skipped for.
    draft.outcome = RecordOutcome::Skipped;
    if (issued)
        draft.refersTo = outcome.issued->id;
    if (const Result<qint64> inserted = records_.insert(draft); !inserted.ok())
        return inserted.failure();
    ++recorded_;
    return std::optional(skipped(card, reason));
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
