#include "station/CardIssuing.h"

#include "card/CardGeometry.h"
#include "card/CardImage.h"
#include "result/PrintableText.h"

using kavrel::card::CardImage;
using kavrel::card::IsTrailer;
using kavrel::card::SectorOfBlock;
using kavrel::card::Uid;
using kavrel::issuing::ForeignBlock;
using kavrel::records::ClaimOutcome;
using kavrel::records::IssueRow;
using kavrel::records::IssueText;
using kavrel::records::Record;
using kavrel::records::RecordOutcome;
using kavrel::records::RevocationText;
using kavrel::records::RowTaking;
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

QString when(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// "block 5 holds 0102...": a data block's bytes, those not read as --; a
// trailer by its access bytes alone, since its keys may be another site's
// secrets.
QString heldText(const ForeignBlock &held)
{
    if (held.unopened)
        return QStringLiteral("sector %1 opens with none of the keys tried (the transport key, the template's and "
                              "the card's own)")
            .arg(SectorOfBlock(held.block));
    if (IsTrailer(held.block))
        return QStringLiteral("block %1 holds a sector trailer that is neither the transport trailer nor this job's "
                              "for the card (access bytes %2, general-purpose byte %3; its keys are not shown)")
            .arg(held.block)
            .arg(QString::fromLatin1(held.bytes.mid(CardImage::AccessOffset, 3).toHex().toUpper()),
                 QString::fromLatin1(held.bytes.mid(CardImage::GeneralPurposeOffset, 1).toHex().toUpper()));
    QString digits = QString::fromLatin1(held.bytes.toHex().toUpper());
    for (const int position : held.unknown)
        digits.replace(2 * position, 2, QStringLiteral("--"));
    return QStringLiteral("block %1 holds %2").arg(held.block).arg(digits);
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
    case IssueSkip::Why::HoldsRow:
        return QStringLiteral("card %1 holds row %2 of job %3, issued at %4 on %5 UTC; skipped: a card gets one row "
                              "of a job")
            .arg(uid.text())
            .arg(skip.row ? skip.row->number : 0)
            .arg(PrintableText(skip.job), PrintableText(skip.row ? skip.row->station : QString()),
                 skip.row ? when(skip.row->at) : QString());
    case IssueSkip::Why::NoRowLeft:
        return QStringLiteral("job %1 has no row left for card %2: every row is issued or another card's; not issued")
            .arg(PrintableText(skip.job), uid.text());
    case IssueSkip::Why::HoldsData:
        return QStringLiteral("card %1 holds data: %2; not issued")
            .arg(uid.text(), skip.held ? heldText(*skip.held) : QString());
    }
    return QStringLiteral("already done in this run");
}

CardIssuing::CardIssuing(StationRecords &records, bool claims, bool repeat)
    : records_(records)
    , claims_(claims)
    , repeat_(repeat)
{}

CardIssuing::CardIssuing(StationRecords &records, const QString &job)
    : records_(records)
    , job_(job)
{}

Result<std::optional<IssueSkip>> CardIssuing::takeRow(const Uid &uid, Record &card)
{
    const Result<RowTaking> taken = records_.takeIssueRow(job_, uid);
    if (!taken.ok())
        return taken.failure();
    const RowTaking &taking = taken.value();
    IssueSkip skip;
    skip.job = job_;
    switch (taking.status) {
    case RowTaking::Status::Taken:
        row_ = taking.row;
        rowAgain_ = taking.again;
        card.issueRow = taking.row.number;
        return std::optional<IssueSkip>();
    case RowTaking::Status::AlreadyIssued:
        skip.why = IssueSkip::Why::HoldsRow;
        skip.row = taking.row;
        card.issueRow = taking.row.number;
        break;
    case RowTaking::Status::Revoked:
        skip.why = IssueSkip::Why::Revoked;
        skip.revocation = taking.revocation;
        break;
    case RowTaking::Status::NoneLeft:
        skip.why = IssueSkip::Why::NoRowLeft;
        break;
    }
    return skipped(card, skip, uid);
}

Check CardIssuing::finishRow(const Uid &uid, const Record &record)
{
    const IssueRow row = *row_;
    row_.reset();
    if (record.outcome == RecordOutcome::Success)
        return records_.finishIssueRow(job_, row, true);
    // Refused for its data, the card had nothing of the row written: the
    // row goes to the next card, unless an earlier try may have written it.
    if (record.outcome == RecordOutcome::Skipped && !rowAgain_) {
        const Result<IssueRow> released = records_.releaseIssueRow(job_, uid);
        return released.ok() ? Check() : Check(released.failure());
    }
    return records_.finishIssueRow(job_, row, false);
}

Result<std::optional<IssueSkip>> CardIssuing::before(const Uid &uid, Record &card)
{
    claim_.reset();
    row_.reset();
    decided_ = false;
    if (!job_.isEmpty()) {
        const Result<std::optional<IssueSkip>> taken = takeRow(uid, card);
        if (!taken.ok() || !taken.value())
            return taken;
        decided_ = true;
        if (const Result<qint64> inserted = records_.insert(card); !inserted.ok())
            return inserted.failure();
        ++recorded_;
        return taken;
    }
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
    if (!records_.on() || decided_ || (job_.isEmpty() && record.outcome == RecordOutcome::Skipped))
        return {};
    // The row first: it decides what the card gets when it is laid again.
    const Check rowDone = row_ ? finishRow(uid, record) : Check();
    const Result<qint64> written = claim_ ? records_.finish(*claim_, record) : records_.insert(record);
    claim_.reset();
    if (!rowDone.ok())
        return rowDone;
    if (!written.ok())
        return written.failure();
    ++recorded_;
    return {};
}

} // namespace kavrel::station
