#include "reader/ExchangeCause.h"

#include "protocol/MaskedKeys.h"

#include <QStringList>

using kavrel::link::ExchangeDetail;
using kavrel::link::ExchangeEnd;
using kavrel::protocol::MaskedKeys;

namespace kavrel::reader {

namespace {

QString counted(int count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace

QString ExchangeCause(const ExchangeDetail &detail, const QString &command)
{
    return ExchangeFailureText(detail, command, MaskedKeys(detail.received));
}

QString ResynchronisationFailure(const ExchangeDetail &last, int wrongChecksums, int otherReplies)
{
    QStringList came;
    if (wrongChecksums > 0)
        came.append(counted(wrongChecksums, "reply", "replies")
                    + QStringLiteral(" with a wrong checksum (noise on the line, or a wrong baud rate)"));
    if (otherReplies > 0)
        came.append(counted(otherReplies, "reply", "replies") + QStringLiteral(" to other commands"));
    if (came.isEmpty())
        return ExchangeCause(last, QStringLiteral("S"));
    const QString what = came.join(QStringLiteral(" and "));
    if (last.end == ExchangeEnd::Complete || last.end == ExchangeEnd::WrongChecksum)
        return QStringLiteral("it answered %1 times without a sound reply to S: %2")
            .arg(wrongChecksums + otherReplies)
            .arg(what);
    if (last.end == ExchangeEnd::Silence && last.lineBytes == 0)
        return QStringLiteral("%1 came in answer to S, then the line stayed silent for more than %2 ms")
            .arg(what)
            .arg(last.timeoutMs);
    return QStringLiteral("%1 came in answer to S, then: %2").arg(what, ExchangeCause(last, QStringLiteral("S")));
}

} // namespace kavrel::reader
