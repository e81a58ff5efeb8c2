#pragma once

#include "records/Revocation.h"
#include "result/Result.h"

#include <QList>
#include <QString>

#include <optional>

namespace kavrel::records {

class StoreConnection;

// How revocations lie in the table card_revocations, one row a card.

// The card's revocation; none when it is not revoked.
result::Result<std::optional<Revocation>> FindRevocation(StoreConnection &connection, const QString &uid,
                                                         const QString &doing);

// Records that the card is revoked. A card revoked already is refused
// (FailureKind::Input), saying when, where and why it was.
result::Result<Revocation> RevokeCard(StoreConnection &connection, const Revocation &revocation);

// Every revoked card, the earliest revoked first.
result::Result<QList<Revocation>> ReadRevocations(StoreConnection &connection);

} // namespace kavrel::records
