#include "reader/RestoreReadBack.h"

#include "card/AccessConditions.h"
#include "card/CardGeometry.h"
#include "reader/ReaderSession.h"

#include <algorithm>

using kavrel::card::AccessByteCount;
using kavrel::card::Block;
using kavrel::card::BlockInSector;
using kavrel::card::CardImage;
using kavrel::card::KeySize;
using kavrel::card::SectorOfBlock;

namespace kavrel::reader {

namespace {

using Result = RestoreOutcome::Result;

// The access bytes (6-8) of a trailer.
QByteArray accessOf(const Block &trailer)
{
    return trailer.bytes().mid(CardImage::AccessOffset, AccessByteCount);
}

QString readBackAs(const Block &seen, const Block &written)
{
    return QStringLiteral("read back as %1 instead of %2")
        .arg(QString::fromLatin1(seen.hex()), QString::fromLatin1(written.hex()));
}

} // namespace

RestoreReadBack::RestoreReadBack(ReaderSession &session, const QList<const RestoreStep *> &steps,
                                 const QMap<int, SectorKey> &found)
    : session_(session)
    , steps_(steps)
    , found_(found)
{
    // The runs as the writes are meant to leave the sectors; a sector whose
    // trailer write does not go through is read on its own terms when its
    // run is read back.
    QMap<int, const RestoreStep *> trailers;
    for (const RestoreStep *step : steps_)
        if (step->what == RestoreStep::What::Trailer)
            trailers.insert(SectorOfBlock(step->block), step);
    QList<OpenedSector> planned;
    for (const RestoreStep *step : steps_) {
        const int sector = SectorOfBlock(step->block);
        if (step->what != RestoreStep::What::Data || (!planned.isEmpty() && planned.last().sector == sector))
            continue;
        if (const std::optional<OpenedSector> opened = opening(sector, trailers.value(sector)))
            planned.append(*opened);
    }
    for (const QList<OpenedSector> &run : SectorRuns(planned))
        runEnds_.insert(run.last().sector);
}

std::optional<OpenedSector> RestoreReadBack::opening(int sector, const RestoreStep *writtenTrailer) const
{
    if (writtenTrailer)
        return OpenedSector{sector, writtenTrailer->data.slice<0, KeySize>(),
                            KeyAReadableBlocks(sector, accessOf(writtenTrailer->data))};
    const SectorKey found = found_.value(sector);
    if (!found.key)
        return std::nullopt;
    return OpenedSector{sector, *found.key, KeyAReadableBlocks(sector, accessOf(found.trailer))};
}

std::optional<OpenedSector> RestoreReadBack::afterWrites(int sector, const QList<RestoreOutcome> &outcomes,
                                                         QString &why) const
{
    for (qsizetype i = readUpTo_; i < outcomes.size(); ++i) {
        const RestoreStep &step = *steps_[i];
        if (step.what != RestoreStep::What::Trailer || SectorOfBlock(step.block) != sector)
            continue;
        switch (outcomes[i].result) {
        case Result::Written:
            return opening(sector, &step);
        case Result::MayBeWritten:
            why = QStringLiteral("not read back: key A of sector %1 is either the old or the new one, since its "
                                 "trailer may have been written")
                      .arg(sector);
            return std::nullopt;
        case Result::Failed:
            break;
        }
    }
    if (const std::optional<OpenedSector> opened = opening(sector, nullptr))
        return opened;
    why = QStringLiteral("not read back: no key opens sector %1").arg(sector);
    return std::nullopt;
}

void RestoreReadBack::read(const QList<RestoreOutcome> &outcomes)
{
    QList<qsizetype> blocks;
    QList<int> sectors;
    for (qsizetype i = readUpTo_; i < outcomes.size(); ++i) {
        // A write whose reply did not come is read back too: the block may
        // hold the template after all.
        if (steps_[i]->what != RestoreStep::What::Data || outcomes[i].result == Result::Failed)
            continue;
        blocks.append(i);
        if (!sectors.contains(SectorOfBlock(steps_[i]->block)))
            sectors.append(SectorOfBlock(steps_[i]->block));
    }
    QMap<int, QString> unreadable;
    QList<OpenedSector> opened;
    opened_.clear();
    for (int sector : sectors) {
        QString why;
        if (const auto state = afterWrites(sector, outcomes, why)) {
            opened.append(*state);
            opened_.insert(sector, *state);
        } else {
            unreadable.insert(sector, why);
        }
    }
    readUpTo_ = outcomes.size();

    CardImage seen;
    QList<BlockReadFailure> failures;
    SectorReader reader(session_, seen, failures);
    for (const QList<OpenedSector> &run : SectorRuns(opened)) {
        if (reader.stopped())
            break;
        reader.readRun(run);
    }
    for (int sector : judge(blocks, seen, failures, unreadable)) {
        if (reader.stopped())
            break;
        readAgain(sector);
    }
}

void RestoreReadBack::readAgain(int sector)
{
    CardImage again;
    QList<BlockReadFailure> ignored; // a block not read again keeps what the first read gave
    SectorReader(session_, again, ignored).readSector(opened_[sector]);
    for (Verdict &verdict : pending_) {
        const RestoreStep &step = *steps_[verdict.outcome];
        if (verdict.kind != Verdict::Kind::Differs || SectorOfBlock(step.block) != sector)
            continue;
        const std::optional<Block> read = again.knownBlock(step.block);
        if (!read)
            continue;
        if (*read == step.data)
            verdict = {verdict.outcome, Verdict::Kind::Matches, {}};
        else
            verdict.text = readBackAs(*read, step.data);
    }
}

QList<int> RestoreReadBack::judge(const QList<qsizetype> &blocks, const CardImage &seen,
                                  const QList<BlockReadFailure> &failures, const QMap<int, QString> &unreadable)
{
    QList<int> differing;
    for (qsizetype outcome : blocks) {
        const RestoreStep &step = *steps_[outcome];
        const int sector = SectorOfBlock(step.block);
        Verdict verdict{outcome, Verdict::Kind::NotRead, {}};
        const std::optional<Block> read = seen.knownBlock(step.block);
        if (const auto why = unreadable.constFind(sector); why != unreadable.cend()) {
            verdict.text = *why;
        } else if (!read) {
            verdict.text = whyNotRead(step.block, failures);
        } else if (*read == step.data) {
            verdict.kind = Verdict::Kind::Matches;
        } else {
            verdict = {outcome, Verdict::Kind::Differs, readBackAs(*read, step.data)};
            if (!differing.contains(sector))
                differing.append(sector);
        }
        pending_.append(verdict);
    }
    return differing;
}

QString RestoreReadBack::whyNotRead(int block, const QList<BlockReadFailure> &failures) const
{
    const int sector = SectorOfBlock(block);
    if (!opened_[sector].readable[BlockInSector(block)])
        return QStringLiteral("not read back: sector %1's access bits do not let key A read it").arg(sector);
    const auto failure = std::find_if(failures.cbegin(), failures.cend(),
                                      [&](const BlockReadFailure &failed) { return failed.block == block; });
    if (failure != failures.cend())
        return QStringLiteral("the read-back failed: ") + failure->why;
    // Only a lost session ends the reads before every readable block came
    // back or failed.
    return QStringLiteral("the read-back failed: ")
        + (session_.lost() ? session_.lost()->message : QStringLiteral("the block did not come back"));
}

void RestoreReadBack::confirm(QList<RestoreOutcome> &outcomes)
{
    settle(outcomes, std::nullopt);
}

void RestoreReadBack::finish(QList<RestoreOutcome> &outcomes)
{
    settle(outcomes, session_.cardChange());
    for (qsizetype i = readUpTo_; i < outcomes.size(); ++i) {
        if (steps_[i]->what != RestoreStep::What::Data || outcomes[i].result != Result::Written)
            continue;
        outcomes[i].notVerified = true;
        outcomes[i].failure = QStringLiteral("not read back: the restore stopped first");
    }
    readUpTo_ = outcomes.size();
}

void RestoreReadBack::settle(QList<RestoreOutcome> &outcomes, const std::optional<CardChange> &change)
{
    for (const Verdict &verdict : pending_) {
        RestoreOutcome &outcome = outcomes[verdict.outcome];
        // A block that may have been written and reads back as the template
        // holds what the write was for; read back otherwise, it stays in doubt.
        if (outcome.result == Result::MayBeWritten) {
            if (!change && verdict.kind == Verdict::Kind::Matches) {
                outcome.result = Result::Written;
                outcome.failure.clear();
            }
            continue;
        }
        // A write after the last check of the card when another card
        // answered at the next is no longer written.
        if (outcome.result != Result::Written)
            continue;
        if (change) {
            outcome.notVerified = true;
            outcome.failure = QStringLiteral("read back while %1 was in the field").arg(change->eitherCard());
            continue;
        }
        switch (verdict.kind) {
        case Verdict::Kind::Matches:
            break;
        case Verdict::Kind::Differs:
            outcome.result = Result::Failed;
            outcome.failure = verdict.text;
            break;
        case Verdict::Kind::NotRead:
            outcome.notVerified = true;
            outcome.failure = verdict.text;
            break;
        }
    }
    pending_.clear();
}

} // namespace kavrel::reader
