#pragma once

#include "card/CardImage.h"
#include "card/FixedBytes.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kavrel::reader {

class ReaderSession;

// A block no read gave, and why: the reader's refusal, a reply that did not
// come, or one whose data was not the block's digits.
struct BlockReadFailure {
    int block = 0;
    QString why;
};

// A sector whose key A is known, and which of its data blocks that key may read.
struct OpenedSector {
    int sector = 0;
    card::Key key;
    QList<bool> readable; // per data block: key A may read it
    bool allReadable() const { return !readable.contains(false); }
};

// Per data block of the sector: whether key A may read it under these access
// bytes (bytes 6-8 of the trailer).
QList<bool> KeyAReadableBlocks(int sector, const QByteArray &accessBytes);

// Consecutive sectors 0-31 that share a key and whose data blocks key A may
// all read, cut at ten, for one O60 each; every other sector alone.
QList<QList<OpenedSector>> SectorRuns(const QList<OpenedSector> &sectors);

// Reads the data blocks of opened sectors into an image with the fewest
// exchanges: one O60 for a run, one N60 for a sector alone or for each sector
// of a run the reader refused, and single block reads (H60) where key A may
// read only some blocks or a sector read was refused or came back malformed
// (its data not hexadecimal).
// A read the reader refuses is followed by a card ID request, so a card that
// left the field, or another card, stops the reads (the session's lost() says
// why). Blocks no read gave stay unknown in the image; a failed single block
// read is listed in failures.
class SectorReader {
public:
    SectorReader(ReaderSession &session, card::CardImage &image, QList<BlockReadFailure> &failures)
        : session_(session)
        , image_(image)
        , failures_(failures)
    {}

    void readRun(const QList<OpenedSector> &run);
    void readSector(const OpenedSector &opened);

    bool stopped() const;

private:
    void readBlocks(const OpenedSector &opened);
    void store(int sector, const QList<card::Block> &blocks);

    ReaderSession &session_;
    card::CardImage &image_;
    QList<BlockReadFailure> &failures_;
};

} // namespace kavrel::reader
