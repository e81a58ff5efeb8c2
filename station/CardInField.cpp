#include "station/CardInField.h"

#include "link/ReaderLink.h"
#include "reader/ReaderSession.h"
#include "station/ReaderOpening.h"

using kavrel::card::Uid;
using kavrel::link::Cancellation;
using kavrel::link::ReaderLink;
using kavrel::reader::ReaderSession;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::station {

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

std::optional<Failure> WithCardInField(const QString &device, const Cancellation &cancel, CardJobObserver &observer,
                                       const std::function<void(ReaderSession &session, const Uid &uid)> &work)
{
    ReaderLink link;
    if (const Check opened = OpenReader(link, device, cancel); !opened.ok())
        return opened.failure();
    observer.readerOpened();
    ReaderSession session(link);
    const Result<Uid> uid = AskCardUid(session);
    if (!uid.ok())
        return uid.failure();
    session.expectCard(uid.value());
    observer.cardFound(uid.value());
    work(session, uid.value());
    return std::nullopt;
}

} // namespace kavrel::station
