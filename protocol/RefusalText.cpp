#include "protocol/RefusalText.h"

#include "protocol/Commands.h"
#include "protocol/Namespace.h"

namespace kavrel::protocol {

namespace {

struct Rule {
    Refusal refusal = Refusal::None;
    QString command;
    QString lengths;      // the lengths the reply may have, in words
    int echoPosition = 0; // where the echo of sent stands
};

Rule ruleFor(ReplyKind kind, const Reply &reply, const QByteArray &sent)
{
    const QString block = QString::number(BlockReplyLength);
    switch (kind) {
    case ReplyKind::SerialNumber:
        return {JudgeSerialNumber(reply).refusal, "S", QString::number(SerialReplyLength)};
    case ReplyKind::CardId:
        return {JudgeCardId(reply).refusal, "G", QString::number(CardIdReplyLength)};
    case ReplyKind::ReadBlock:
        return {JudgeReadBlock(reply).refusal, "H60", block};
    case ReplyKind::WriteBlock:
        return {JudgeWriteBlock(reply, sent).refusal, "I60", block, 5};
    case ReplyKind::WriteTrailer:
        return {JudgeWriteTrailer(reply, sent).refusal, "I60", block, 17};
    case ReplyKind::ReadSector:
        return {JudgeReadSector(reply).refusal, "N60",
                QStringLiteral("%1 or %2").arg(ThreeBlockSectorReplyLength).arg(FifteenBlockSectorReplyLength)};
    case ReplyKind::ReadSectorRun:
        return {JudgeReadSectorRun(reply).refusal, "O60",
                QStringLiteral("7 plus a multiple of %1").arg(SectorRunReplyUnit)};
    }
    return {};
}

// The frame between its STX and its CR, as the operator reads it.
QString frameBody(const QByteArray &text)
{
    QByteArray body = text;
    if (body.startsWith('\x02'))
        body.remove(0, 1);
    if (body.endsWith('\r'))
        body.chop(1);
    return QString::fromLatin1(body);
}

} // namespace

QString RefusalText(ReplyKind kind, const Reply &reply, const QByteArray &sent, const QString &subject)
{
    const Rule rule = ruleFor(kind, reply, sent);
    const QString command = subject.isEmpty() ? rule.command : rule.command + ' ' + subject;
    // A short reply with a status is the reader's refusal, not a garbled reply.
    const auto status = ReaderStatusOf(reply);
    const bool refusedByReader = (rule.refusal == Refusal::Length && status && reply.rxCount == RefusalReplyLength)
        || rule.refusal == Refusal::Status;
    if (refusedByReader)
        return QStringLiteral("The reader refused %1 with status %2.")
            .arg(command, QString::fromLatin1(Field(reply.text, 3, 2)));
    switch (rule.refusal) {
    case Refusal::None:
    case Refusal::Exchange:
    case Refusal::Status:
        return {};
    case Refusal::OutOfStep:
        return QStringLiteral("The reply to %1 answers another command (%2): the reader is out of step with the "
                              "requests.")
            .arg(command, frameBody(reply.text));
    case Refusal::Length:
        return QStringLiteral("The reply to %1 is %2 bytes long where it must be %3: %4.")
            .arg(command)
            .arg(reply.rxCount)
            .arg(rule.lengths, frameBody(reply.text));
    case Refusal::Echo:
        return QStringLiteral("The reader echoed %1 where %2 was sent: the card holds other bytes than were written.")
            .arg(QString::fromLatin1(Field(reply.text, rule.echoPosition, int(sent.size()))),
                 QString::fromLatin1(sent));
    }
    return {};
}

} // namespace kavrel::protocol
