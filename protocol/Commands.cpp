#include "protocol/Commands.h"

#include "card/AccessConditions.h"
#include "card/HexText.h"
#include "protocol/Fields.h"
#include "protocol/Namespace.h"

namespace kavrel::protocol {

namespace {

constexpr int FirstDataPosition = 5;

// Exchange, command letter, length and status, the steps most rows share.
Refusal refusalOf(const Reply &reply, char letter, bool lengthOk, bool hasStatus = true)
{
    if (!reply.exchanged)
        return Refusal::Exchange;
    if (!AnswersCommand(reply, letter))
        return Refusal::OutOfStep;
    if (!lengthOk)
        return Refusal::Length;
    if (hasStatus && Field(reply.text, 3, 2) != "00")
        return Refusal::Status;
    return Refusal::None;
}

template <typename Fields>
Judged<Fields> refused(Refusal refusal)
{
    return Judged<Fields>{refusal, {}};
}

QList<QByteArray> blocksFrom(const QByteArray &text, int firstPosition, int count)
{
    QList<QByteArray> blocks;
    for (int i = 0; i < count; ++i)
        blocks.append(Field(text, firstPosition + BlockDigits * i, BlockDigits));
    return blocks;
}

} // namespace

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

Judged<QByteArray> JudgeSerialNumber(const Reply &reply)
{
    const Refusal refusal = refusalOf(reply, 'S', reply.rxCount == SerialReplyLength, false);
    if (refusal != Refusal::None)
        return refused<QByteArray>(refusal);
    return {Refusal::None, Field(reply.text, 3, 8)};
}

QByteArray VersionBody()
{
    return "V";
}

Judged<QByteArray> JudgeVersion(const Reply &reply)
{
    if (!reply.exchanged)
        return refused<QByteArray>(Refusal::Exchange);
    if (!AnswersCommand(reply, 'V'))
        return refused<QByteArray>(Refusal::OutOfStep);
    return {Refusal::None, Field(reply.text, 3, 16)};
}

QByteArray CardIdBody()
{
    return "G";
}

Judged<QByteArray> JudgeCardId(const Reply &reply)
{
    const Refusal refusal = refusalOf(reply, 'G', reply.rxCount == CardIdReplyLength);
    if (refusal != Refusal::None)
        return refused<QByteArray>(refusal);
    return {Refusal::None, Field(reply.text, FirstDataPosition, 8)};
}

QByteArray ReadBlockBody(const QByteArray &key, int block)
{
    return "H60" + key + AddressText(block);
}

Judged<QByteArray> JudgeReadBlock(const Reply &reply)
{
    const Refusal refusal = refusalOf(reply, 'H', reply.rxCount == BlockReplyLength);
    if (refusal != Refusal::None)
        return refused<QByteArray>(refusal);
    return {Refusal::None, Field(reply.text, FirstDataPosition, BlockDigits)};
}

QByteArray WriteBlockBody(const QByteArray &key, int block, const QByteArray &data)
{
    return "I60" + key + AddressText(block) + data;
}

Judged<QByteArray> JudgeWriteBlock(const Reply &reply, const QByteArray &data)
{
    Refusal refusal = refusalOf(reply, 'I', reply.rxCount == BlockReplyLength);
    const QByteArray written = Field(reply.text, FirstDataPosition, BlockDigits);
    if (refusal == Refusal::None && written != data)
        refusal = Refusal::Echo;
    if (refusal != Refusal::None)
        return refused<QByteArray>(refusal);
    return {Refusal::None, written};
}

QByteArray WriteTrailerBody(const QByteArray &key, int trailerBlock, const QByteArray &newKey,
                            const QByteArray &trailerTail)
{
    return "I60" + key + AddressText(trailerBlock) + newKey + trailerTail;
}

Judged<QByteArray> JudgeWriteTrailer(const Reply &reply, const QByteArray &trailerTail)
{
    Refusal refusal = refusalOf(reply, 'I', reply.rxCount == BlockReplyLength);
    const QByteArray tail = Field(reply.text, 17, 20);
    if (refusal == Refusal::None && !TrailerEchoMatches(tail, trailerTail))
        refusal = Refusal::Echo;
    if (refusal != Refusal::None)
        return refused<QByteArray>(refusal);
    return {Refusal::None, tail};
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

QByteArray ReadSectorBody(const QByteArray &key, int sector)
{
    return "N60" + key + AddressText(sector);
}

Judged<QList<QByteArray>> JudgeReadSector(const Reply &reply)
{
    const bool lengthOk
        = reply.rxCount == ThreeBlockSectorReplyLength || reply.rxCount == FifteenBlockSectorReplyLength;
    const Refusal refusal = refusalOf(reply, 'N', lengthOk);
    if (refusal != Refusal::None)
        return refused<QList<QByteArray>>(refusal);
    const int blocks = reply.rxCount == ThreeBlockSectorReplyLength ? 3 : 15;
    return {Refusal::None, blocksFrom(reply.text, FirstDataPosition, blocks)};
}

QByteArray ReadSectorRunBody(const QByteArray &key, int firstSector, int count)
{
    return "O60" + key + AddressText(firstSector) + AddressText(count);
}

Judged<QList<QList<QByteArray>>> JudgeReadSectorRun(const Reply &reply)
{
    const int payload = reply.rxCount - 7;
    const bool lengthOk = payload >= SectorRunReplyUnit && payload % SectorRunReplyUnit == 0;
    const Refusal refusal = refusalOf(reply, 'O', lengthOk);
    if (refusal != Refusal::None)
        return refused<QList<QList<QByteArray>>>(refusal);
    QList<QList<QByteArray>> sectors;
    for (int i = 0; i < payload / SectorRunReplyUnit; ++i)
        sectors.append(blocksFrom(reply.text, FirstDataPosition + SectorRunReplyUnit * i, 3));
    return {Refusal::None, sectors};
}

} // namespace kavrel::protocol
