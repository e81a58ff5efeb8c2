#include "Commands.h"

#include "Fields.h"

namespace {

constexpr int BlockDigits = 32;
constexpr int FirstDataPosition = 5;

// Exchange, length and status, the steps most rows share.
Refusal refusalOf(const Reply &reply, bool lengthOk, bool hasStatus = true)
{
    if (!reply.exchanged)
        return Refusal::Exchange;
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

QByteArray SerialNumberBody()
{
    return "S";
}

Judged<QByteArray> JudgeSerialNumber(const Reply &reply)
{
    const Refusal refusal = refusalOf(reply, reply.rxCount == SerialReplyLength, false);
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
    return {Refusal::None, Field(reply.text, 3, 16)};
}

QByteArray CardIdBody()
{
    return "G";
}

Judged<QByteArray> JudgeCardId(const Reply &reply)
{
    const Refusal refusal = refusalOf(reply, reply.rxCount == CardIdReplyLength);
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
    const Refusal refusal = refusalOf(reply, reply.rxCount == BlockReplyLength);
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
    Refusal refusal = refusalOf(reply, reply.rxCount == BlockReplyLength);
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
    Refusal refusal = refusalOf(reply, reply.rxCount == BlockReplyLength);
    const QByteArray tail = Field(reply.text, 17, 20);
    if (refusal == Refusal::None && tail != trailerTail)
        refusal = Refusal::Echo;
    if (refusal != Refusal::None)
        return refused<QByteArray>(refusal);
    return {Refusal::None, tail};
}

QByteArray ReadSectorBody(const QByteArray &key, int sector)
{
    return "N60" + key + AddressText(sector);
}

Judged<QList<QByteArray>> JudgeReadSector(const Reply &reply)
{
    const bool lengthOk
        = reply.rxCount == ThreeBlockSectorReplyLength || reply.rxCount == FifteenBlockSectorReplyLength;
    const Refusal refusal = refusalOf(reply, lengthOk);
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
    const Refusal refusal = refusalOf(reply, lengthOk);
    if (refusal != Refusal::None)
        return refused<QList<QList<QByteArray>>>(refusal);
    QList<QList<QByteArray>> sectors;
    for (int i = 0; i < payload / SectorRunReplyUnit; ++i)
        sectors.append(blocksFrom(reply.text, FirstDataPosition + SectorRunReplyUnit * i, 3));
    return {Refusal::None, sectors};
}
