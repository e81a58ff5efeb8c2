#include "cli/CardUid.h"

#include "cli/Output.h"
#include "reader/ReaderSession.h"
#include "result/PrintableText.h"
#include "station/CardInField.h"

using kavrel::card::Uid;
using kavrel::reader::ReaderSession;
using kavrel::result::PrintableText;
using kavrel::result::Refused;
using kavrel::result::Result;
using kavrel::station::AskCardUid;

namespace kavrel::cli {

Result<Uid> GivenUid(const std::string &given, const QString &name)
{
    const auto uid = Uid::FromHex(QByteArray::fromStdString(given));
    if (!uid)
        return Refused(QStringLiteral("%1 %2: a card's UID is 8 or 14 hexadecimal digits")
                           .arg(name, PrintableText(QString::fromStdString(given))));
    return *uid;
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
