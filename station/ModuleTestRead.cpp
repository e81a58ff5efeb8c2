#include "card/CardGeometry.h"
#include "card/NumberRanges.h"
#include "result/CountedText.h"
#include "station/ModuleTestSteps.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

using kavrel::card::Block;
using kavrel::card::Key;
using kavrel::card::NamedRanges;
using kavrel::card::SectorOfBlock;
using kavrel::reader::ReaderSession;
using kavrel::result::Counted;

namespace kavrel::station {

namespace {

// One command of the read step and the data blocks its reply holds, in order.
struct BlockRead {
    enum class Command { Block, Sector, Run };
    Command command = Command::Block;
    int first = 0; // the block, or the first sector
    int count = 1; // sectors of a run
    QList<int> blocks;
};

// H60 for each block the step compares, N60 for the first sector, O60 for
// the run of sectors that share the first one's key A (one key opens a run).
QList<BlockRead> readsOf(const ModuleTestPlan &plan)
{
    QList<BlockRead> reads;
    for (const int block : ReadStepBlocks())
        if (plan.compares(block))
            reads.append({BlockRead::Command::Block, block, 1, {block}});
    reads.append({BlockRead::Command::Sector, FirstReadSector, 1, DataBlocksOf(FirstReadSector)});
    int count = 1;
    while (FirstReadSector + count <= LastReadSector
           && plan.sectorKey(FirstReadSector + count) == plan.sectorKey(FirstReadSector))
        ++count;
    QList<int> runBlocks;
    for (int sector = FirstReadSector; sector < FirstReadSector + count; ++sector)
        runBlocks += DataBlocksOf(sector);
    reads.append({BlockRead::Command::Run, FirstReadSector, count, runBlocks});
    return reads;
}

// The blocks that came back against the reference, or only that they came
// without one.
class BlockTally {
public:
    explicit BlockTally(const ModuleTestPlan &plan)
        : plan_(plan)
    {}

    void expect(const QList<int> &blocks)
    {
        expected_
            += int(std::count_if(blocks.begin(), blocks.end(), [this](int block) { return plan_.compares(block); }));
    }
    void take(int block, const Block &data)
    {
        if (!plan_.compares(block))
            return;
        ++read_;
        if (!plan_.reference || data.bytes() == plan_.reference->block(block))
            ++equal_;
        else if (!differing_.contains(block))
            differing_.append(block);
    }
    void failed(const QString &cause)
    {
        if (cause_.isEmpty())
            cause_ = cause;
    }

    StepVerdict verdict() const
    {
        const bool withReference = plan_.reference.has_value();
        QList<int> differing = differing_;
        std::sort(differing.begin(), differing.end());
        QString text = withReference ? QStringLiteral("%1/%2 blocks equal").arg(equal_).arg(expected_)
                                     : QStringLiteral("%1/%2 blocks read").arg(read_).arg(expected_);
        if (!differing.isEmpty())
            text += QStringLiteral(", %1 %2").arg(
                NamedRanges(QStringLiteral("block"), QStringLiteral("blocks"), differing),
                differing.size() == 1 ? QStringLiteral("differs") : QStringLiteral("differ"));
        if (!cause_.isEmpty())
            text += QStringLiteral("; ") + cause_;
        QJsonArray differingJson;
        for (const int block : differing)
            differingJson.append(block);
        QJsonObject json{{QStringLiteral("equal"), withReference ? QJsonValue(equal_) : QJsonValue()},
                         {QStringLiteral("read"), read_},
                         {QStringLiteral("blocks"), expected_},
                         {QStringLiteral("differing"), differingJson}};
        if (!cause_.isEmpty())
            json.insert(QStringLiteral("cause"), cause_);
        const bool passed = cause_.isEmpty() && read_ == expected_ && differing.isEmpty();
        return {passed, {text, json}, {}};
    }

private:
    const ModuleTestPlan &plan_;
    int expected_ = 0;
    int read_ = 0;
    int equal_ = 0;
    QList<int> differing_;
    QString cause_;
};

// Runs one read and tallies the blocks of its reply.
void runRead(StepContext &context, const BlockRead &read, BlockTally &tally)
{
    ReaderSession &session = context.session;
    const Key key = context.plan.sectorKey(SectorOfBlock(read.blocks.first()));
    QList<Block> blocks;
    switch (read.command) {
    case BlockRead::Command::Block: {
        const auto answer = session.readBlock(key, read.first);
        context.time(QStringLiteral("H60"), answer);
        if (!answer.ok())
            return tally.failed(session.diagnoseRefusal(answer, SectorOfBlock(read.first)));
        blocks = {answer.value()};
        break;
    }
    case BlockRead::Command::Sector: {
        const auto answer = session.readSector(key, read.first);
        context.time(QStringLiteral("N60"), answer);
        if (!answer.ok())
            return tally.failed(session.diagnoseRefusal(answer, read.first));
        blocks = answer.value();
        break;
    }
    case BlockRead::Command::Run: {
        const auto answer = session.readSectorRun(key, read.first, read.count);
        context.time(QStringLiteral("O60"), answer);
        if (!answer.ok())
            return tally.failed(session.diagnoseRefusal(answer, read.first));
        for (const QList<Block> &sector : answer.value())
            blocks += sector;
        break;
    }
    }
    if (blocks.size() != read.blocks.size())
        return tally.failed(
            QStringLiteral("the reply held %1 where %2")
                .arg(Counted(blocks.size(), QStringLiteral("block"), QStringLiteral("blocks")),
                     Counted(read.blocks.size(), QStringLiteral("was asked for"), QStringLiteral("were asked for"))));
    for (qsizetype i = 0; i < blocks.size(); ++i)
        tally.take(read.blocks[i], blocks[i]);
}

} // namespace

StepVerdict ReadStep(StepContext &context)
{
    BlockTally tally(context.plan);
    const QList<BlockRead> reads = readsOf(context.plan);
    for (const BlockRead &read : reads)
        tally.expect(read.blocks);
    for (const BlockRead &read : reads) {
        if (context.session.lost())
            break;
        runRead(context, read, tally);
    }
    return tally.verdict();
}

} // namespace kavrel::station
