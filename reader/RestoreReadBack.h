#pragma once

#include "reader/CardRestore.h"
#include "reader/KeySearch.h"
#include "reader/SectorReads.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace kavrel::reader {

class ReaderSession;

// Reads back the data blocks a restore wrote, by sector runs as a dump reads
// (SectorReads.h): the sectors that one O60 can read back together are read
// once the last of them is written, before the card check after its writes,
// with the key A and access bits each sector has then (a trailer written
// brings its own). A block that came back different is read again once with
// its sector before it is failed; one that may have been written (its
// write's reply did not come) and comes back as the template is written.
//
// What a read-back found stands only once the card check after it met the
// expected card or an empty field: when another card answered, what was read
// may be that card's, and the blocks are written, not verified.
class RestoreReadBack {
public:
    // steps: the plan's write steps in order; found: each sector's key A and
    // trailer from the key search.
    RestoreReadBack(ReaderSession &session, const QList<const RestoreStep *> &steps, const QMap<int, SectorKey> &found);

    // The writes of this sector close a run that is read back together.
    bool dueAfter(int sector) const { return runEnds_.contains(sector); }

    // Reads back every data block written, or that may have been written,
    // since the last read-back; outcomes are the restore's so far, one per
    // write step.
    void read(const QList<RestoreOutcome> &outcomes);

    // The card check after the read-back met the expected card: what it
    // found stands.
    void confirm(QList<RestoreOutcome> &outcomes);

    // At the end of the restore: what was read stands unless another card
    // answered; a written block that was never read back is not verified.
    void finish(QList<RestoreOutcome> &outcomes);

private:
    struct Verdict {
        enum class Kind { Matches, Differs, NotRead };
        qsizetype outcome = 0;
        Kind kind = Kind::NotRead;
        QString text; // what came back, or why nothing did
    };

    // The sector opened with the key A and access bits of the trailer written
    // to it, or with those the key search found when writtenTrailer is null;
    // none when the search found no key A.
    std::optional<OpenedSector> opening(int sector, const RestoreStep *writtenTrailer) const;
    // The sector as its writes since the last read-back left it; none, with
    // why, when its key A is not known.
    std::optional<OpenedSector> afterWrites(int sector, const QList<RestoreOutcome> &outcomes, QString &why) const;
    // Judges the written blocks (by outcome) against what the reads gave;
    // the sectors of blocks that came back different.
    QList<int> judge(const QList<qsizetype> &blocks, const card::CardImage &seen,
                     const QList<BlockReadFailure> &failures, const QMap<int, QString> &unreadable);
    QString whyNotRead(int block, const QList<BlockReadFailure> &failures) const;
    // Reads the sector once more; a block that came back different the
    // first time is judged by this read when it gives the block.
    void readAgain(int sector);
    // change: another card answered since the read-back, so what it read
    // may be that card's.
    void settle(QList<RestoreOutcome> &outcomes, const std::optional<CardChange> &change);

    ReaderSession &session_;
    QList<const RestoreStep *> steps_;
    QMap<int, SectorKey> found_;
    QSet<int> runEnds_;
    QMap<int, OpenedSector> opened_; // the sectors read in the last read-back, as they were opened
    qsizetype readUpTo_ = 0;         // outcomes before this one had their read-back
    QList<Verdict> pending_;
};

} // namespace kavrel::reader
