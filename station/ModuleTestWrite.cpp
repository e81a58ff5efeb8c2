#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"
#include "station/ModuleTestSteps.h"

#include <QJsonObject>

#include <array>

using kavrel::card::Block;
using kavrel::card::BlockAddressName;
using kavrel::card::BlockCount;
using kavrel::card::BlockSize;
using kavrel::card::IsTrailer;
using kavrel::card::Key;
using kavrel::card::SectorOfBlock;
using kavrel::reader::ReaderAnswer;
using kavrel::reader::ReaderSession;
using kavrel::result::FailureKind;

namespace kavrel::station {

namespace {

// Differs from the kept block in every byte, so a write that changed only
// some of them shows.
Block patternFor(const Block &kept)
{
    std::array<char, BlockSize> bytes = kept.array();
    for (char &byte : bytes)
        byte = char(~byte);
    return Block(bytes);
}

// The write's reply came right, or none came or the echo differs: the card
// may hold the new bytes.
bool mayHaveWritten(const ReaderAnswer<Block> &answer)
{
    return answer.ok() || answer.unanswered || answer.failedWith(FailureKind::Echo);
}

QString digitsOf(const Block &block)
{
    return QString::fromLatin1(block.hex());
}

// The scratch block's round trip on the reference card: keep its bytes,
// write the pattern, read it back, write the kept bytes back, read them
// back. Whatever goes wrong after the pattern may have gone out, the kept
// bytes are written back, and a block not seen to hold them again is said
// at once (ModuleTestObserver::referenceChanged).
class ScratchWrite {
public:
    ScratchWrite(StepContext &context, int block)
        : context_(context)
        , session_(context.session)
        , block_(block)
        , sector_(SectorOfBlock(block))
        , key_(context.plan.sectorKey(sector_))
    {}

    StepVerdict run()
    {
        const auto before = read();
        if (!before.ok())
            return failed(QStringLiteral("%1 not read, nothing written: %2")
                              .arg(BlockAddressName(block_), session_.diagnoseRefusal(before, sector_)));
        const Block kept = before.value();
        const Block pattern = patternFor(kept);

        const auto written = write(pattern);
        if (!mayHaveWritten(written))
            return failed(QStringLiteral("%1: the pattern was not written, the card is as it was: %2")
                              .arg(BlockAddressName(block_), session_.diagnoseRefusal(written, sector_)));
        const QString problem = patternProblem(written, pattern, kept);

        (void)write(kept);
        const auto check = read();
        if (!check.ok() || check.value() != kept)
            return notPutBack(kept, pattern, check, problem);
        if (!problem.isEmpty())
            return failed(QStringLiteral("%1: %2; put back").arg(BlockAddressName(block_), problem));
        return {true,
                {QStringLiteral("%1 written and put back, both read back").arg(BlockAddressName(block_)),
                 figureJson(true, digitsOf(kept), {})},
                {}};
    }

private:
    ReaderAnswer<Block> read()
    {
        auto answer = session_.readBlock(key_, block_);
        context_.time(QStringLiteral("H60"), answer);
        return answer;
    }

    ReaderAnswer<Block> write(const Block &data)
    {
        auto answer = session_.writeBlock(key_, block_, data);
        context_.time(QStringLiteral("I60"), answer);
        return answer;
    }

    // Why the pattern was not seen on the card; empty when it was.
    QString patternProblem(const ReaderAnswer<Block> &written, const Block &pattern, const Block &kept)
    {
        if (!written.ok())
            return QStringLiteral("the pattern's write: %1").arg(written.message());
        const auto readBack = read();
        if (!readBack.ok())
            return QStringLiteral("the pattern's read-back: %1").arg(session_.diagnoseRefusal(readBack, sector_));
        if (readBack.value() == kept)
            return QStringLiteral("the write was confirmed, yet the block read back with its old bytes");
        if (readBack.value() != pattern)
            return QStringLiteral("read back as %1 after %2 was written")
                .arg(digitsOf(readBack.value()), digitsOf(pattern));
        return {};
    }

    // The block did not read back as it was: the step fails, and the
    // operator hears now which block of the reference card holds what.
    StepVerdict notPutBack(const Block &kept, const Block &pattern, const ReaderAnswer<Block> &check,
                           const QString &problem)
    {
        const QString keptDigits = digitsOf(kept);
        const std::optional<QString> holds = check.ok() ? std::optional(digitsOf(check.value())) : std::nullopt;
        const QString now = holds ? QStringLiteral("holds %1").arg(*holds)
                                  : QStringLiteral("may hold the test pattern %1").arg(digitsOf(pattern));
        context_.observer.referenceChanged({block_, kept, pattern,
                                            check.ok() ? std::optional(check.value()) : std::nullopt, check.message(),
                                            context_.plan.sectorKeySource(sector_)});
        QString text
            = QStringLiteral("%1 NOT PUT BACK: it %2, it held %3").arg(BlockAddressName(block_), now, keptDigits);
        if (!check.ok())
            text += QStringLiteral("; ") + check.message();
        if (!problem.isEmpty())
            text += QStringLiteral("; %1").arg(problem);
        QJsonObject json = figureJson(false, keptDigits, holds);
        json.insert(QStringLiteral("cause"), problem.isEmpty() ? check.message() : problem);
        return {false, {text, json}, {}};
    }

    QJsonObject figureJson(bool putBack, const QString &kept, const std::optional<QString> &holds) const
    {
        return {{QStringLiteral("block"), block_},
                {QStringLiteral("putBack"), putBack},
                {QStringLiteral("kept"), kept},
                {QStringLiteral("holds"),
                 putBack     ? QJsonValue(kept)
                     : holds ? QJsonValue(*holds)
                             : QJsonValue()}};
    }

    StepVerdict failed(const QString &text) const { return {false, CauseFigure(text), {}}; }

    StepContext &context_;
    ReaderSession &session_;
    int block_;
    int sector_;
    Key key_;
};

} // namespace

StepVerdict WriteStep(StepContext &context)
{
    const int block = context.plan.limits.scratchBlock;
    // The limits refuse these already; a card's UID and keys are never the test's to write.
    if (block <= 0 || block >= BlockCount || IsTrailer(block))
        return {false,
                CauseFigure(QStringLiteral("block %1 is block 0 or a trailer or no block: the test never writes it; "
                                           "nothing was written")
                                .arg(block)),
                {}};
    return ScratchWrite(context, block).run();
}

} // namespace kavrel::station
