#include "stationui/tiles/CardTexts.h"

#include "card/CardGeometry.h"
#include "card/CardImage.h"

using kavrel::card::CardImage;
using kavrel::card::IsTrailer;
using kavrel::card::SectorOfBlock;
using kavrel::issuing::ForeignBlock;
using kavrel::station::IssueSkip;

namespace kavrel::stationui {

namespace {

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// The first block that holds what neither the factory nor the job put
// there; a trailer by its access bytes alone, since its keys may be
// another site's secrets.
QString heldData(const ForeignBlock &held)
{
    if (held.unopened)
        return CardTexts::tr("card holds data: sector %1 opens with none of the keys tried")
            .arg(SectorOfBlock(held.block));
    if (IsTrailer(held.block))
        return CardTexts::tr("card holds data: block %1 holds a sector trailer of another use (access bytes %2, "
                             "general-purpose byte %3)")
            .arg(held.block)
            .arg(hex(held.bytes.mid(CardImage::AccessOffset, 3)),
                 hex(held.bytes.mid(CardImage::GeneralPurposeOffset, 1)));
    QString digits = hex(held.bytes);
    for (const int position : held.unknown)
        digits.replace(2 * position, 2, QStringLiteral("--"));
    return CardTexts::tr("card holds data: block %1 holds %2").arg(held.block).arg(digits);
}

QString utc(const QDateTime &time)
{
    return CardTexts::tr("%1 UTC").arg(time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

QString keepsRow(const std::optional<int> &row)
{
    return row ? CardTexts::tr("it keeps row %1 and gets it again when it is laid again").arg(*row) : QString();
}

} // namespace

QString CardTexts::Detail(const CardVerdict &verdict)
{
    switch (verdict.outcome) {
    case CardVerdict::Outcome::Issued:
        return verdict.row ? tr("row %1").arg(*verdict.row) : QString();
    case CardVerdict::Outcome::NotIssued:
        return verdict.skip ? Refusal(*verdict.skip) : QString();
    case CardVerdict::Outcome::Failed:
        return verdict.row ? tr("%1; %2").arg(verdict.failure, keepsRow(verdict.row)) : verdict.failure;
    case CardVerdict::Outcome::Interrupted:
        break;
    }
    return keepsRow(verdict.row);
}

QString CardTexts::Refusal(const IssueSkip &skip)
{
    switch (skip.why) {
    case IssueSkip::Why::HoldsData:
        return skip.held ? heldData(*skip.held) : tr("card holds data");
    case IssueSkip::Why::HoldsRow:
        if (!skip.row)
            return tr("the card holds its row of this job already; a card gets one row of a job");
        return tr("the card holds row %1 of this job already, issued at %2 on %3; a card gets one row of a job")
            .arg(skip.row->number)
            .arg(skip.row->station, utc(skip.row->at));
    case IssueSkip::Why::Revoked:
        if (!skip.revocation)
            return tr("the card was revoked; a revoked card is never issued");
        return tr("the card was revoked on %1 at %2 by %3: %4; a revoked card is never issued")
            .arg(utc(skip.revocation->revokedAt), skip.revocation->station, skip.revocation->operatorName,
                 skip.revocation->reason);
    case IssueSkip::Why::NoRowLeft:
        return NoRowLeft(skip.job);
    case IssueSkip::Why::BeingIssued:
        return tr("the card is being issued at station %1").arg(skip.holding.station);
    case IssueSkip::Why::Issued:
    case IssueSkip::Why::DoneInThisRun:
        break;
    }
    return tr("the card was issued already");
}

QString CardTexts::NoRowLeft(const QString &job)
{
    return tr("no row of job %1 is left: every row is issued or another card's").arg(job);
}

QString CardTexts::NotRecorded(const QString &detail, const QString &why)
{
    const QString missing = tr("its record is not in the records store: %1").arg(why);
    return detail.isEmpty() ? missing : tr("%1; %2").arg(detail, missing);
}

} // namespace kavrel::stationui
