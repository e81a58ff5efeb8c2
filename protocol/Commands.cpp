#include "protocol/Commands.h"

#include "card/AccessConditions.h"
#include "card/HexText.h"
#include "protocol/Fields.h"
#include "protocol/RefusalText.h"

using kavrel::card::AccessByteCount;
using kavrel::card::AccessBytesConsistent;
using kavrel::card::Block;
using kavrel::card::BlockDigits;
using kavrel::card::DecodeAccessBytes;
using kavrel::card::IsHexDigits;
using kavrel::card::Key;
using kavrel::card::KeyATrailerAccess;
using kavrel::card::KeyDigits;
using kavrel::card::MaxRunSectors;
using kavrel::card::TrailerGroup;
using kavrel::card::Uid;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::protocol {

namespace {

constexpr int FirstDataPosition = 5;
// The data blocks of a sector of four blocks, as a run reply holds each.
constexpr int RunSectorBlocks = SectorRunReplyUnit / BlockDigits;

// Exchange, command letter, length and status, the steps most rows share.
std::optional<FailureKind> verdictOf(const Reply &reply, char letter, bool lengthOk, bool hasStatus = true)
{
    if (!reply.exchanged)
        return FailureKind::Exchange;
    if (!AnswersCommand(reply, letter))
        return FailureKind::OutOfStep;
    if (!lengthOk)
        return FailureKind::Length;
    if (hasStatus && Field(reply.text, 3, 2) != "00")
        return FailureKind::Status;
    return std::nullopt;
}

// The command as the operator reads it: its letters and what it was for.
QString commandText(const char *letters, const QString &subject)
{
    return subject.isEmpty() ? QString::fromLatin1(letters) : QString::fromLatin1(letters) + ' ' + subject;
}

QList<QByteArray> blocksFrom(const QByteArray &text, int firstPosition, int count)
{
    QList<QByteArray> blocks;
    for (int i = 0; i < count; ++i)
        blocks.append(Field(text, firstPosition + BlockDigits * i, BlockDigits));
    return blocks;
}

// The blocks as values; none when one of them is not 32 hexadecimal digits.
std::optional<QList<Block>> blockValues(const QList<QByteArray> &digits)
{
    QList<Block> blocks;
    for (const QByteArray &block : digits) {
        const std::optional<Block> value = Block::FromHex(block);
        if (!value)
            return std::nullopt;
        blocks.append(*value);
    }
    return blocks;
}

// A reply of the right length and status whose blocks are not all
// hexadecimal: a reader or line that garbles data may garble what it writes.
Failure malformedBlocks(const Reply &reply, const QString &command, qsizetype blocks)
{
    RefusalWords words{command, {}};
    const int lastPosition = FirstDataPosition - 1 + BlockDigits * int(blocks);
    words.expected = blocks == 1
        ? QStringLiteral("a block of 32 hexadecimal digits at positions %1-%2").arg(FirstDataPosition).arg(lastPosition)
        : QStringLiteral("%1 blocks of 32 hexadecimal digits at positions %2-%3")
              .arg(blocks)
              .arg(FirstDataPosition)
              .arg(lastPosition);
    return ReplyRefusal(FailureKind::Malformed, reply, words);
}

} // namespace

int LongestReply(char letter)
{
    switch (letter) {
    case 'S':
        return SerialReplyLength;
    case 'G':
        return CardIdReplyLength;
    case 'H':
    case 'I':
        return BlockReplyLength;
    case 'N':
        return FifteenBlockSectorReplyLength;
    case 'O':
        return RefusalReplyLength + MaxRunSectors * SectorRunReplyUnit;
    default:
        return LongestReplyFrame;
    }
}

bool AnswersCommand(const Reply &reply, char letter)
{
    return Field(reply.text, 2, 1) == QByteArray(1, letter);
}

std::optional<QByteArray> ReaderStatusOf(const Reply &reply)
{
    if (!reply.exchanged || reply.rxCount < RefusalReplyLength)
        return std::nullopt;
    const QByteArray status = Field(reply.text, 3, 2);
    if (status == "00" || !IsHexDigits(status, 2))
        return std::nullopt;
    return status;
}

QByteArray SerialNumberBody()
{
    return "S";
}

Result<QByteArray> JudgeSerialNumber(const Reply &reply)
{
    if (const auto kind = verdictOf(reply, 'S', reply.rxCount == SerialReplyLength, false))
        return ReplyRefusal(*kind, reply, {"S", QString::number(SerialReplyLength)});
    return Field(reply.text, 3, 8);
}

QByteArray VersionBody()
{
    return "V";
}

Result<QByteArray> JudgeVersion(const Reply &reply)
{
    // Any length will do: the version text runs to the end of the reply.
    if (const auto kind = verdictOf(reply, 'V', true, false))
        return ReplyRefusal(*kind, reply, {"V", {}});
    return Field(reply.text, 3, 16);
}

QByteArray CardIdBody()
{
    return "G";
}

Result<QByteArray> JudgeCardId(const Reply &reply)
{
    if (const auto kind = verdictOf(reply, 'G', reply.rxCount == CardIdReplyLength))
        return ReplyRefusal(*kind, reply, {"G", QString::number(CardIdReplyLength)});
    return Field(reply.text, FirstDataPosition, 8);
}

Result<Uid> JudgeCardUid(const Reply &reply)
{
    const Result<QByteArray> id = JudgeCardId(reply);
    if (!id.ok())
        return id.failure();
    if (const auto uid = Uid::FromHex(id.value()))
        return *uid;
    RefusalWords words{"G", {}};
    words.expected = QStringLiteral("a card ID of 8 hexadecimal digits at positions 5-12");
    return ReplyRefusal(FailureKind::Malformed, reply, words);
}

QByteArray ReadBlockBody(const Key &key, int block)
{
    return "H60" + key.hex() + AddressText(block);
}

Result<QByteArray> JudgeReadBlock(const Reply &reply, const QString &subject)
{
    if (const auto kind = verdictOf(reply, 'H', reply.rxCount == BlockReplyLength))
        return ReplyRefusal(*kind, reply, {commandText("H60", subject), QString::number(BlockReplyLength)});
    return Field(reply.text, FirstDataPosition, BlockDigits);
}

Result<Block> JudgeReadBlockValue(const Reply &reply, const QString &subject)
{
    const Result<QByteArray> digits = JudgeReadBlock(reply, subject);
    if (!digits.ok())
        return digits.failure();
    if (const std::optional<Block> block = Block::FromHex(digits.value()))
        return *block;
    return malformedBlocks(reply, commandText("H60", subject), 1);
}

QByteArray WriteBlockBody(const Key &key, int block, const Block &data)
{
    return "I60" + key.hex() + AddressText(block) + data.hex();
}

Result<Block> JudgeWriteBlock(const Reply &reply, const Block &data, const QString &subject)
{
    auto kind = verdictOf(reply, 'I', reply.rxCount == BlockReplyLength);
    const QByteArray written = Field(reply.text, FirstDataPosition, BlockDigits);
    if (!kind && written != data.hex())
        kind = FailureKind::Echo;
    if (kind)
        return ReplyRefusal(
            *kind, reply,
            {commandText("I60", subject), QString::number(BlockReplyLength), data.hex(), FirstDataPosition});
    return data;
}

QByteArray WriteTrailerBody(const Key &key, int trailerBlock, const Block &trailer)
{
    return "I60" + key.hex() + AddressText(trailerBlock) + trailer.hex();
}

Result<Block> JudgeWriteTrailer(const Reply &reply, const Block &trailer, const QString &subject)
{
    constexpr int tailPosition = 17;
    const QByteArray trailerTail = trailer.hex().mid(KeyDigits);
    auto kind = verdictOf(reply, 'I', reply.rxCount == BlockReplyLength);
    const QByteArray tail = Field(reply.text, tailPosition, 20);
    if (!kind && !TrailerEchoMatches(tail, trailerTail))
        kind = FailureKind::Echo;
    if (kind)
        return ReplyRefusal(*kind, reply,
                            {commandText("I60", subject), QString::number(BlockReplyLength), trailerTail, tailPosition,
                             AccessAndGpbDigits});
    return trailer;
}

bool TrailerEchoMatches(const QByteArray &echoedTail, const QByteArray &sentTail)
{
    if (echoedTail.left(AccessAndGpbDigits) != sentTail.left(AccessAndGpbDigits))
        return false;
    // Key B reads back as zeros where the new access bits hide it from key A.
    const QByteArray access = QByteArray::fromHex(sentTail.left(2 * AccessByteCount));
    const bool keyBShown = !AccessBytesConsistent(sentTail.left(2 * AccessByteCount))
        || KeyATrailerAccess(DecodeAccessBytes(access)[TrailerGroup]).readKeyB;
    return !keyBShown || echoedTail.mid(AccessAndGpbDigits) == sentTail.mid(AccessAndGpbDigits);
}

QByteArray ReadSectorBody(const Key &key, int sector)
{
    return "N60" + key.hex() + AddressText(sector);
}

Result<QList<QByteArray>> JudgeReadSector(const Reply &reply, const QString &subject)
{
    const bool lengthOk
        = reply.rxCount == ThreeBlockSectorReplyLength || reply.rxCount == FifteenBlockSectorReplyLength;
    if (const auto kind = verdictOf(reply, 'N', lengthOk))
        return ReplyRefusal(
            *kind, reply,
            {commandText("N60", subject),
             QStringLiteral("%1 or %2").arg(ThreeBlockSectorReplyLength).arg(FifteenBlockSectorReplyLength)});
    const int blocks = reply.rxCount == ThreeBlockSectorReplyLength ? 3 : 15;
    return blocksFrom(reply.text, FirstDataPosition, blocks);
}

Result<QList<Block>> JudgeReadSectorBlocks(const Reply &reply, const QString &subject)
{
    const Result<QList<QByteArray>> digits = JudgeReadSector(reply, subject);
    if (!digits.ok())
        return digits.failure();
    if (std::optional<QList<Block>> blocks = blockValues(digits.value()))
        return *std::move(blocks);
    return malformedBlocks(reply, commandText("N60", subject), digits.value().size());
}

QByteArray ReadSectorRunBody(const Key &key, int firstSector, int count)
{
    return "O60" + key.hex() + AddressText(firstSector) + AddressText(count);
}

Result<QList<QList<QByteArray>>> JudgeReadSectorRun(const Reply &reply, const QString &subject)
{
    const int payload = reply.rxCount - 7;
    const bool lengthOk = payload >= SectorRunReplyUnit && payload % SectorRunReplyUnit == 0;
    if (const auto kind = verdictOf(reply, 'O', lengthOk))
        return ReplyRefusal(
            *kind, reply,
            {commandText("O60", subject), QStringLiteral("7 plus a multiple of %1").arg(SectorRunReplyUnit)});
    QList<QList<QByteArray>> sectors;
    for (int i = 0; i < payload / SectorRunReplyUnit; ++i)
        sectors.append(blocksFrom(reply.text, FirstDataPosition + SectorRunReplyUnit * i, RunSectorBlocks));
    return sectors;
}

Result<QList<QList<Block>>> JudgeReadSectorRunBlocks(const Reply &reply, const QString &subject)
{
    const Result<QList<QList<QByteArray>>> digits = JudgeReadSectorRun(reply, subject);
    if (!digits.ok())
        return digits.failure();
    QList<QList<Block>> sectors;
    for (const QList<QByteArray> &sector : digits.value()) {
        std::optional<QList<Block>> blocks = blockValues(sector);
        if (!blocks)
            return malformedBlocks(reply, commandText("O60", subject), RunSectorBlocks * digits.value().size());
        sectors.append(*std::move(blocks));
    }
    return sectors;
}

} // namespace kavrel::protocol
