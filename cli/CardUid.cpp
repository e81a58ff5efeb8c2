#include "cli/CardUid.h"

#include "cli/Namespace.h"
#include "cli/Output.h"
#include "reader/ReaderSession.h"

namespace kavrel::cli {

std::optional<QByteArray> AskCardUid(ReaderSession &session, QString *why)
{
    const auto id = session.cardId();
    if (id.ok())
        return id.value().toUpper();
    // A whole reply without an ID means the field is empty.
    *why = id.failedWith(FailureKind::Exchange) ? QStringLiteral("card ID: %1").arg(id.message())
                                           : QStringLiteral("no card in the field (%1)").arg(id.message());
    return std::nullopt;
}

std::optional<QByteArray> NameCard(ReaderSession &session, Output &out)
{
    QString why;
    const auto uid = AskCardUid(session, &why);
    if (!uid) {
        out.set("uid", QJsonValue());
        out.error(why);
        return std::nullopt;
    }
    out.set("uid", QString::fromLatin1(*uid));
    out.line(QStringLiteral("card %1").arg(QString::fromLatin1(*uid)));
    return uid;
}

} // namespace kavrel::cli
