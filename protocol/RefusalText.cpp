#include "protocol/RefusalText.h"

#include "protocol/Commands.h"
#include "protocol/MaskedKeys.h"
#include "result/PrintableText.h"

using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::PrintableBytes;

namespace kavrel::protocol {

namespace {

// The frame between its STX and its CR, as the operator reads it, keys masked
// and control bytes escaped: a reply may carry a terminal's escape sequence.
QString frameBody(const QByteArray &text)
{
    QByteArray body = MaskedKeys(text);
    if (body.startsWith('\x02'))
        body.remove(0, 1);
    if (body.endsWith('\r'))
        body.chop(1);
    return PrintableBytes(body);
}

// Digits from shown on stand for a key and are masked.
QString masked(const QByteArray &digits, int shown)
{
    if (shown < 0 || shown >= digits.size())
        return PrintableBytes(digits);
    return PrintableBytes(digits.left(shown)) + QString(digits.size() - shown, QLatin1Char('*'));
}

} // namespace

Failure ReplyRefusal(FailureKind kind, const Reply &reply, const RefusalWords &words)
{
    // A short reply with a status is the reader's refusal, not a garbled reply.
    const bool shortRefusal
        = kind == FailureKind::Length && ReaderStatusOf(reply) && reply.rxCount == RefusalReplyLength;
    if (shortRefusal || kind == FailureKind::Status)
        return {kind,
                QStringLiteral("The reader refused %1 with status %2.")
                    .arg(words.command, PrintableBytes(Field(reply.text, 3, 2)))};
    switch (kind) {
    case FailureKind::OutOfStep:
        return {kind,
                QStringLiteral("The reply to %1 answers another command (%2): the reader is out of step with "
                               "the requests.")
                    .arg(words.command, frameBody(reply.text))};
    case FailureKind::Length:
        return {kind,
                QStringLiteral("The reply to %1 is %2 bytes long where it must be %3: %4.")
                    .arg(words.command)
                    .arg(reply.rxCount)
                    .arg(words.lengths, frameBody(reply.text))};
    case FailureKind::Echo: {
        const QByteArray echoed = Field(reply.text, words.echoPosition, int(words.sent.size()));
        const bool keyDiffers
            = words.shownDigits >= 0 && echoed.left(words.shownDigits) == words.sent.left(words.shownDigits);
        return {
            kind,
            QStringLiteral("The reader echoed %1 where %2 was sent%3: the card holds other bytes than were written.")
                .arg(masked(echoed, words.shownDigits), masked(words.sent, words.shownDigits),
                     keyDiffers ? QStringLiteral(" (they differ in key B)") : QString())};
    }
    case FailureKind::Malformed:
        return {kind,
                QStringLiteral("The reply to %1 does not hold %2: %3; the reader or its line is faulty.")
                    .arg(words.command, words.expected, frameBody(reply.text))};
    default:
        return {FailureKind::Exchange, QStringLiteral("No reply to %1.").arg(words.command)};
    }
}

} // namespace kavrel::protocol
