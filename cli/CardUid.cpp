#include "cli/CardUid.h"

#include "cli/Output.h"
#include "reader/ReaderSession.h"
#include "result/PrintableText.h"

using kavrel::card::Uid;
using kavrel::reader::ReaderSession;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::PrintableText;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::cli {

Result<Uid> GivenUid(const std::string &given, const QString &name)
{
    const auto uid = Uid::FromHex(QByteArray::fromStdString(given));
    if (!uid)
        return Refused(QStringLiteral("%1 %2: a card's UID is 8 or 14 hexadecimal digits")
                           .arg(name, PrintableText(QString::fromStdString(given))));
    return *uid;
}

Result<Uid> AskCardUid(ReaderSession &session)
{
    const auto id = session.cardId();
    if (id.ok())
        return id.value();
    // A whole reply without an ID means the field is empty.
    const bool noCard = !id.failedWith(FailureKind::Exchange) && !id.failedWith(FailureKind::Malformed);
    return Failure{id.kind(),
                   noCard ? QStringLiteral("no card in the field (%1)").arg(id.message())
                          : QStringLiteral("card ID: %1").arg(id.message())};
}

Result<Uid> NameCard(ReaderSession &session, Output &out)
{
    const Result<Uid> uid = AskCardUid(session);
    if (!uid.ok()) {
        out.set("uid", QJsonValue());
        return uid;
    }
    session.expectCard(uid.value());
    out.set("uid", uid.value().text());
    out.line(QStringLiteral("card %1").arg(uid.value().text()));
    return uid.value();
}

} // namespace kavrel::cli
