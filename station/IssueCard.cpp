#include "station/IssueCard.h"

#include "card/CardGeometry.h"
#include "issuing/CardCheck.h"
#include "issuing/IssuedCard.h"
#include "reader/CardDump.h"
#include "reader/ReaderSession.h"
#include "reader/SectorReads.h"
#include "result/PrintableText.h"
#include "station/BatchRun.h"
#include "station/CardOwnKeys.h"
#include "station/RestoreJob.h"

using kavrel::card::BlockAddress;
using kavrel::card::CardImage;
using kavrel::card::Key;
using kavrel::card::SectorCount;
using kavrel::card::SectorOfBlock;
using kavrel::card::Uid;
using kavrel::issuing::DifferingBlocks;
using kavrel::issuing::EncodedRow;
using kavrel::issuing::EncodeRow;
using kavrel::issuing::FirstForeignBlock;
using kavrel::issuing::IssuedImage;
using kavrel::issuing::MasterKey;
using kavrel::reader::DumpCard;
using kavrel::reader::DumpResult;
using kavrel::reader::KeyAReadableBlocks;
using kavrel::reader::PlanRestore;
using kavrel::reader::ProgressCallback;
using kavrel::reader::ReaderSession;
using kavrel::reader::RestoreStep;
using kavrel::reader::SearchKeys;
using kavrel::records::IssueRow;
using kavrel::records::RecordOutcome;
using kavrel::result::PrintableText;
using kavrel::result::Result;

namespace kavrel::station {

namespace {

BatchCard notWritten(BatchCard card, RecordOutcome outcome, const QString &why)
{
    card.record.outcome = outcome;
    card.record.reason = why + QStringLiteral("; nothing written");
    return card;
}

// What the card is to hold: the template with the row's fields and the
// card's own keys.
Result<CardImage> issuedCard(const PreparedIssue &issue, const IssueRow &row, const Uid &uid)
{
    const Result<EncodedRow> encoded
        = EncodeRow(issue.fields, row.sequence, row.values,
                    QStringLiteral("row %1 of job %2").arg(row.number).arg(PrintableText(issue.job)));
    if (!encoded.ok())
        return encoded.failure();
    const std::optional<MasterKey> master
        = issue.master ? std::optional(issue.master->key) : std::optional<MasterKey>();
    return IssuedImage(issue.templateImage, issue.fields, encoded.value(), QByteArray::fromHex(uid.hex()), master);
}

SearchKeys keysOf(const PreparedIssue &issue, const Uid &uid)
{
    if (!issue.master || !issue.fields.diversify || !issue.fields.diversify->keyA)
        return SearchKeys{issue.keys, {}};
    return WithOwnKeys(issue.keys, issue.master->key, uid, issue.fields.diversify->sectors,
                       issue.fields.diversify->system);
}

// What the read said of the sector, for a card refused or failed there.
QString problemOf(const DumpResult &held, int sector)
{
    for (const auto &problem : held.problems)
        if (problem.sector == sector)
            return problem.text;
    return QStringLiteral("the read did not give it");
}

// A data block that key A may read and the read did not give: what it holds
// is not known, so nothing may be written over it.
std::optional<int> unreadBlock(const DumpResult &held)
{
    for (int sector = 0; sector < SectorCount; ++sector) {
        const auto access = held.image.accessBytes(sector);
        if (!held.image.keyA(sector) || !access)
            continue;
        const QList<bool> readable = KeyAReadableBlocks(sector, *access);
        for (int b = 0; b < readable.size(); ++b)
            if (readable[b] && !held.image.blockKnown(BlockAddress(sector, b)))
                return BlockAddress(sector, b);
    }
    return std::nullopt;
}

// The restore of the blocks the card does not hold yet, each sector opened
// with the key that opened it in the read.
PreparedRestore writesOf(const PreparedIssue &issue, const CardImage &held, const CardImage &issued)
{
    const QList<int> differing = DifferingBlocks(held, issued);
    PreparedRestore writes{issue.templateName, issue.templateSha256, {}, {}};
    // Only the guards' refusals stay of the skips: a block that is not
    // written on purpose is no step.
    for (const RestoreStep &step : PlanRestore(issued, issue.restore))
        if (differing.contains(step.block) && (step.what != RestoreStep::What::Skip || step.refused))
            writes.plan.append(step);
    for (const RestoreStep &step : writes.plan)
        if (const auto key = held.keyA(SectorOfBlock(step.block)))
            if (const auto opening = Key::FromBytes(*key); opening && !writes.keys.contains(*opening))
                writes.keys.append(*opening);
    return writes;
}

} // namespace

BatchCard IssueBatchCard(ReaderSession &session, BatchCard card, const PreparedIssue &issue, const IssueRow &row,
                         BatchObserver &observer)
{
    const Result<CardImage> issued = issuedCard(issue, row, card.uid);
    if (!issued.ok())
        return notWritten(std::move(card), RecordOutcome::Failed, issued.message());
    const ProgressCallback progress = [&observer](int done, int total) { observer.progress(done, total); };
    const DumpResult held = DumpCard(session, keysOf(issue, card.uid), progress);
    if (held.stopped)
        return notWritten(std::move(card), RecordOutcome::Incomplete,
                          QStringLiteral("stopped while the card was read: ") + held.stopped->message);
    if (const std::optional<int> unread = unreadBlock(held))
        return notWritten(
            std::move(card), RecordOutcome::Failed,
            QStringLiteral("block %1 could not be read: %2").arg(*unread).arg(problemOf(held, SectorOfBlock(*unread))));
    if (!issue.overwrite) {
        if (const auto foreign = FirstForeignBlock(held.image, issued.value())) {
            IssueSkip skip;
            skip.why = IssueSkip::Why::HoldsData;
            skip.job = issue.job;
            skip.held = foreign;
            card.record.outcome = RecordOutcome::Skipped;
            card.record.reason = IssueSkipText(card.uid, skip);
            card.skip = skip;
            return card;
        }
    }
    const PreparedRestore writes = writesOf(issue, held.image, issued.value());
    int steps = 0;
    for (const RestoreStep &step : writes.plan)
        steps += step.what == RestoreStep::What::Skip ? 0 : 1;
    observer.cardChecked(card.uid, steps);
    return RestoreBatchCard(session, std::move(card), writes, progress);
}

} // namespace kavrel::station
