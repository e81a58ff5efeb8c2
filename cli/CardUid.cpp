#include "cli/CardUid.h"

#include "cli/Output.h"
#include "reader/ReaderSession.h"

using kavrel::reader::ReaderSession;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::cli {

Result<QByteArray> AskCardUid(ReaderSession &session)
{
    const auto id = session.cardId();
    if (id.ok())
        return id.value().toUpper();
    // A whole reply without an ID means the field is empty.
    return Failure{id.kind(),
                   id.failedWith(FailureKind::Exchange)
                       ? QStringLiteral("card ID: %1").arg(id.message())
                       : QStringLiteral("no card in the field (%1)").arg(id.message())};
}

Result<QByteArray> NameCard(ReaderSession &session, Output &out)
{
    const Result<QByteArray> uid = AskCardUid(session);
    if (!uid.ok()) {
        out.set("uid", QJsonValue());
        return uid;
    }
    session.expectCard(uid.value());
    out.set("uid", QString::fromLatin1(uid.value()));
    out.line(QStringLiteral("card %1").arg(QString::fromLatin1(uid.value())));
    return uid.value();
}

} // namespace kavrel::cli
