#include "station/CardIssuing.h"

#include "result/PrintableText.h"

using kavrel::card::Uid;
using kavrel::records::ClaimOutcome;
using kavrel::records::IssueText;
using kavrel::records::Record;
using kavrel::records::RecordOutcome;
using kavrel::records::RevocationText;
using kavrel::result::Check;
using kavrel::result::PrintableText;
using kavrel::result::Result;

namespace kavrel::station {

namespace {

// The skip's record: it did no work, so it starts and ends when it is decided.
std::optional<IssueSkip> skipped(Record &card, IssueSkip skip, const Uid &uid)
{
    card.outcome = RecordOutcome::Skipped;
    card.reason = IssueSkipText(uid, skip);
    card.startedAt = QDateTime::currentDateTimeUtc();
    card.endedAt = card.startedAt;
    if (skip.issue)
        card.refersTo = skip.issue->id;
    return skip;
}

} // namespace

QString IssueSkipText(const Uid &uid, const IssueSkip &skip)
{
    switch (skip.why) {
    case IssueSkip::Why::DoneInThisRun:
        break;
    case IssueSkip::Why::Issued:
        return (skip.issue ? PrintableText(IssueText(*skip.issue))
                           : QStringLiteral("card %1 was issued").arg(uid.text()))
            + QStringLiteral("; skipped");
    case IssueSkip::Why::BeingIssued:
        return QStringLiteral("card %1 is being issued at station %2 since %3 UTC; skipped")
            .arg(uid.text(), PrintableText(skip.holding.station),
                 skip.holding.since.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    case IssueSkip::Why::Revoked:
        return (skip.revocation ? PrintableText(RevocationText(*skip.revocation))
                                : QStringLiteral("card %1 was revoked").arg(uid.text()))
            + QStringLiteral("; skipped: a revoked card is never issued");
    }
    return QStringLiteral("already done in this run");
}

CardIssuing::CardIssuing(StationRecords &records, bool claims, bool repeat)
    : records_(records)
    , claims_(claims)
    , repeat_(repeat)
{}

Result<std::optional<IssueSkip>> CardIssuing::before(const Uid &uid, Record &card)
{
    claim_.reset();
    if (!records_.on() || !claims_) {
        if (done_.contains(uid) && !repeat_)
            return skipped(card, IssueSkip{}, uid);
        return std::optional<IssueSkip>();
    }
    const Result<ClaimOutcome> claimed = records_.claim(card, repeat_);
    if (!claimed.ok())
        return claimed.failure();
    const ClaimOutcome &outcome = claimed.value();
    if (outcome.status == ClaimOutcome::Status::Claimed) {
        claim_ = outcome.claim;
        return std::optional<IssueSkip>();
    }
    IssueSkip skip;
    skip.why = outcome.status == ClaimOutcome::Status::AlreadyIssued ? IssueSkip::Why::Issued
        : outcome.status == ClaimOutcome::Status::Revoked            ? IssueSkip::Why::Revoked
                                                                     : IssueSkip::Why::BeingIssued;
    skip.issue = outcome.issued;
    skip.holding = outcome.holding;
    skip.revocation = outcome.revocation;
    std::optional<IssueSkip> decided = skipped(card, skip, uid);
    // The skip is recorded too, referring to the issue it skipped for.
    if (const Result<qint64> inserted = records_.insert(card); !inserted.ok())
        return inserted.failure();
    ++recorded_;
    return decided;
}

Check CardIssuing::after(const Uid &uid, const Record &record)
{
    if (record.outcome == RecordOutcome::Success)
        done_.insert(uid);
    if (!records_.on() || record.outcome == RecordOutcome::Skipped)
        return {};
    const Result<qint64> written = claim_ ? records_.finish(*claim_, record) : records_.insert(record);
    claim_.reset();
    if (!written.ok())
        return written.failure();
    ++recorded_;
    return {};
}

} // namespace kavrel::station
