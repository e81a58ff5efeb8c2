#include "reader/SectorReads.h"

#include "card/AccessConditions.h"
#include "reader/ReaderSession.h"

using kavrel::card::AccessConditionSet;
using kavrel::card::AccessGroup;
using kavrel::card::Block;
using kavrel::card::BlockAddress;
using kavrel::card::BlocksInSector;
using kavrel::card::DecodeAccessBytes;
using kavrel::card::KeyADataAccess;
using kavrel::card::MaxRunSectors;
using kavrel::card::SmallSectorCount;

namespace kavrel::reader {

namespace {

// After a refusal the card must still be there.
template<typename Read>
auto answered(ReaderSession &session, Read read)
{
    auto answer = read();
    if (answer.refusedByReader() && !session.lost())
        (void)session.cardStillThere();
    return answer;
}

} // namespace

QList<bool> KeyAReadableBlocks(int sector, const QByteArray &accessBytes)
{
    const AccessConditionSet conditions = DecodeAccessBytes(accessBytes);
    const int blocks = BlocksInSector(sector);
    QList<bool> readable(blocks - 1, false);
    for (int b = 0; b < readable.size(); ++b)
        readable[b] = KeyADataAccess(conditions[AccessGroup(b, blocks)]).read;
    return readable;
}

QList<QList<OpenedSector>> SectorRuns(const QList<OpenedSector> &sectors)
{
    QList<QList<OpenedSector>> runs;
    for (const OpenedSector &opened : sectors) {
        const bool runnable = opened.sector < SmallSectorCount && opened.allReadable();
        if (runnable && !runs.isEmpty()) {
            QList<OpenedSector> &last = runs.last();
            const OpenedSector &previous = last.last();
            if (previous.sector + 1 == opened.sector && previous.key == opened.key && previous.sector < SmallSectorCount
                && previous.allReadable() && last.size() < MaxRunSectors) {
                last.append(opened);
                continue;
            }
        }
        runs.append({opened});
    }
    return runs;
}

bool SectorReader::stopped() const
{
    return session_.lost().has_value();
}

void SectorReader::readRun(const QList<OpenedSector> &run)
{
    if (run.size() == 1) {
        readSector(run.first());
        return;
    }
    const auto read = answered(
        session_, [&] { return session_.readSectorRun(run.first().key, run.first().sector, int(run.size())); });
    if (stopped())
        return;
    if (read.ok() && read.value().size() == run.size()) {
        for (int i = 0; i < run.size(); ++i)
            store(run[i].sector, read.value()[i]);
        return;
    }
    for (const OpenedSector &opened : run)
        if (!stopped())
            readSector(opened);
}

void SectorReader::readSector(const OpenedSector &opened)
{
    if (opened.allReadable()) {
        const auto read = answered(session_, [&] { return session_.readSector(opened.key, opened.sector); });
        if (stopped())
            return;
        if (read.ok() && read.value().size() == opened.readable.size()) {
            store(opened.sector, read.value());
            return;
        }
    }
    readBlocks(opened);
}

void SectorReader::readBlocks(const OpenedSector &opened)
{
    for (int b = 0; b < opened.readable.size() && !stopped(); ++b) {
        if (!opened.readable[b])
            continue;
        const int block = BlockAddress(opened.sector, b);
        const auto read = answered(session_, [&] { return session_.readBlock(opened.key, block); });
        if (stopped())
            return;
        if (read.ok())
            image_.setBlock(block, read.value().bytes());
        else
            failures_.append({block, read.message()});
    }
}

void SectorReader::store(int sector, const QList<Block> &blocks)
{
    for (int b = 0; b < blocks.size(); ++b)
        image_.setBlock(BlockAddress(sector, b), blocks[b].bytes());
}

} // namespace kavrel::reader
