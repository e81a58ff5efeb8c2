#include "cli/BatchLines.h"

#include "cli/DumpFiles.h"
#include "cli/Output.h"
#include "result/PrintableText.h"
#include "station/BatchLog.h"
#include "station/StationRecords.h"

#include <QJsonArray>

#include <cstdio>

using kavrel::card::Uid;
using kavrel::records::RecordOutcome;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::PrintableText;
using kavrel::station::BatchCard;
using kavrel::station::BatchLogEntry;
using kavrel::station::BatchLogOutcome;
using kavrel::station::BatchSummary;
using kavrel::station::IssueSkip;
using kavrel::station::IssueSkipText;
using kavrel::station::NotRecorded;

namespace kavrel::cli {

namespace {

using Stop = BatchSummary::Stop;

// The record's reason, with what the operator can do about it.
QString reasonOf(const BatchCard &card)
{
    if (card.skip) {
        const QString skip = IssueSkipText(card.uid, *card.skip);
        switch (card.skip->why) {
        case IssueSkip::Why::DoneInThisRun:
            return skip + QStringLiteral("; --repeat does it again");
        case IssueSkip::Why::Issued:
            return skip + QStringLiteral(" (--repeat issues it again)");
        case IssueSkip::Why::HoldsData:
            return skip + QStringLiteral(" (--overwrite issues it over that)");
        case IssueSkip::Why::HoldsRow:
        case IssueSkip::Why::BeingIssued:
        case IssueSkip::Why::Revoked:
        case IssueSkip::Why::NoRowLeft:
            break;
        }
        return skip;
    }
    if (card.guardedBlocks && card.record.job == records::RecordJob::Restore)
        return card.record.reason + QStringLiteral("; restore --dry-run shows which");
    return card.record.reason;
}

QJsonObject cardEntry(const BatchCard &card)
{
    QJsonObject entry = BatchLogEntry(card.record);
    entry.insert("reason", reasonOf(card));
    if (card.record.issueRow)
        entry.insert("row", *card.record.issueRow);
    return entry;
}

QString stoppedText(const BatchSummary &summary)
{
    switch (summary.stop) {
    case Stop::CountReached:
        return {};
    case Stop::Cancelled:
        return QStringLiteral("interrupted");
    case Stop::NoRowLeft:
        return QStringLiteral("no row of the job is left for card %1: every row is issued or another card's")
            .arg(summary.stoppedAt ? summary.stoppedAt->text() : QString());
    case Stop::ReaderLost:
    case Stop::ClaimFailed:
    case Stop::LogNotWritten:
    case Stop::DumpNotWritten:
    case Stop::StoreGone:
        break;
    }
    return summary.cause ? summary.cause->message : QString();
}

// How the batch ends but for cards the store does not hold: the failure that
// stopped it, else the cards that failed.
Check ending(const BatchSummary &summary)
{
    const Check failedCards = summary.failed > 0 ? Check(Said(FailureKind::Incomplete)) : Check();
    if (!summary.cause)
        return failedCards;
    const Failure &cause = *summary.cause;
    switch (summary.stop) {
    case Stop::CountReached:
    case Stop::Cancelled:
    case Stop::NoRowLeft:
        break;
    case Stop::ReaderLost:
        return Failure{FailureKind::Lost, QStringLiteral("batch stopped: %1").arg(cause.message)};
    case Stop::ClaimFailed:
        return Failure{cause.kind,
                       QStringLiteral("batch stopped before card %1 was written: %2; %3, %4")
                           .arg(summary.stoppedAt ? summary.stoppedAt->text() : QString(), cause.message,
                                Counted(summary.done, QStringLiteral("card done"), QStringLiteral("cards done")),
                                Counted(summary.recorded, QStringLiteral("record in the store"),
                                        QStringLiteral("records in the store")))};
    case Stop::LogNotWritten:
    case Stop::DumpNotWritten:
        return cause;
    case Stop::StoreGone:
        // Said with the card the store did not take.
        return Said(FailureKind::Store);
    }
    return failedCards;
}

} // namespace

BatchLines::BatchLines(Output &out, ReaderPortChoice port)
    : out_(out)
    , port_(std::move(port))
{}

void BatchLines::readerOpened()
{
    RememberReaderPort(port_);
}

void BatchLines::waitingForCard()
{
    PrintError(QStringLiteral("waiting for a card; Ctrl+C ends the batch"));
}

void BatchLines::cardReported(const BatchCard &card)
{
    if (card.zeroedBytes > 0)
        WarnLossy(card.record.dumpFile, card.zeroedBytes, out_);
    out_.line(BatchCardLine(card));
    std::fflush(stdout);
}

void BatchLines::notRecorded(const Uid &uid, const Failure &failure)
{
    out_.error(QStringLiteral("card %1: %2").arg(uid.text(), NotRecorded(failure)));
}

QString BatchCardLine(const BatchCard &card)
{
    const records::Record &record = card.record;
    QString text = card.uid.text() + ' ' + BatchLogOutcome(record.outcome);
    if (record.outcome != RecordOutcome::Skipped)
        text += QStringLiteral(" in %1 s").arg(record.seconds(), 0, 'f', 2);
    QStringList parts;
    if (record.issueRow && !card.skip)
        parts << QStringLiteral("row %1 of job %2").arg(*record.issueRow).arg(PrintableText(record.issueJob));
    if (const auto &counts = record.counts)
        parts << QStringLiteral("%1, %2 may have been written, %3 failed, %4 not tried")
                     .arg(Counted(counts->written, QStringLiteral("block written"), QStringLiteral("blocks written")))
                     .arg(counts->mayBeWritten)
                     .arg(counts->failed)
                     .arg(counts->notTried);
    if (!record.dumpFile.isEmpty())
        parts << record.dumpFile;
    if (const QString reason = reasonOf(card); !reason.isEmpty())
        parts << reason;
    return parts.isEmpty() ? text : text + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
}

Check ReportBatch(const BatchSummary &summary, bool logged, Output &out)
{
    QJsonArray cards;
    for (const BatchCard &card : summary.cards)
        cards.append(cardEntry(card));
    out.set("done", summary.done);
    out.set("failed", summary.failed);
    out.set("skipped", summary.skipped);
    out.set("failedAttempts", summary.failedAttempts);
    out.set("cards", cards);
    QString line = QStringLiteral("batch: done %1, failed %2, skipped %3")
                       .arg(summary.done)
                       .arg(summary.failed)
                       .arg(summary.skipped);
    if (summary.doneAfterFailure > 0)
        line += QStringLiteral(" (%1 done after a failed attempt; the log has every attempt)")
                    .arg(summary.doneAfterFailure);
    if (const QString stopped = stoppedText(summary); !stopped.isEmpty()) {
        out.set("stopped", stopped);
        line += QStringLiteral("; stopped: ") + stopped;
    }
    out.line(line);
    const Check ended = ending(summary);
    if (summary.notRecorded.isEmpty())
        return ended;
    if (!ended.ok() && !ended.message().isEmpty())
        out.error(ended.message());
    return Failure{FailureKind::Store,
                   QStringLiteral("not in the records store %1: %2%3")
                       .arg(summary.store, Listed(QStringLiteral("card"), QStringLiteral("cards"), summary.notRecorded),
                            logged ? QStringLiteral(" (see --log)") : QString())};
}

} // namespace kavrel::cli
