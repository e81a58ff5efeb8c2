#include "records/Revocations.h"

#include "records/IssueTables.h"
#include "records/Record.h"
#include "records/StoreConnection.h"
#include "result/PrintableText.h"

using kavrel::result::Check;
using kavrel::result::PrintableText;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::records {

namespace {

const QString RevocationColumns = QStringLiteral("uid, revoked_at, reason, station, operator");

Revocation revocationFromRow(const QSqlQuery &row)
{
    return Revocation{row.value(0).toString(), TimeFromText(row.value(1).toString()), row.value(2).toString(),
                      row.value(3).toString(), row.value(4).toString()};
}

} // namespace

Result<std::optional<Revocation>> FindRevocation(StoreConnection &connection, const QString &uid, const QString &doing)
{
    auto read = connection.run(QStringLiteral("SELECT %1 FROM card_revocations WHERE uid = ?").arg(RevocationColumns),
                               {uid}, doing);
    if (!read.ok())
        return read.failure();
    QSqlQuery row = std::move(read).value();
    if (!row.next())
        return std::optional<Revocation>();
    const Revocation revocation = revocationFromRow(row);
    row.finish();
    return std::optional(revocation);
}

Result<Revocation> RevokeCard(StoreConnection &connection, const Revocation &revocation)
{
    if (revocation.uid.isEmpty() || revocation.reason.isEmpty() || revocation.station.isEmpty()
        || !revocation.revokedAt.isValid())
        return Refused(QStringLiteral("a revocation needs the card's UID, a reason, the station and its time"));
    const QString doing = QStringLiteral("cannot revoke card %1").arg(revocation.uid);
    WriteTransaction transaction(connection);
    if (const Check begun = transaction.begin(doing); !begun.ok())
        return begun.failure();
    auto inserted = connection.run(
        QStringLiteral("INSERT INTO card_revocations (%1) VALUES (?, ?, ?, ?, ?) ON CONFLICT (uid) DO NOTHING")
            .arg(RevocationColumns),
        {revocation.uid, TimeText(revocation.revokedAt), revocation.reason, revocation.station,
         revocation.operatorName},
        doing);
    if (!inserted.ok())
        return inserted.failure();
    if (inserted.value().numRowsAffected() != 1) {
        const Result<std::optional<Revocation>> earlier = FindRevocation(connection, revocation.uid, doing);
        if (!earlier.ok())
            return earlier.failure();
        return Refused(QStringLiteral("%1; nothing changed")
                           .arg(earlier.value() ? PrintableText(RevocationText(*earlier.value()))
                                                : QStringLiteral("card %1 was revoked already").arg(revocation.uid)));
    }
    if (const Check committed = transaction.commit(doing); !committed.ok())
        return committed.failure();
    return revocation;
}

Result<QList<Revocation>> ReadRevocations(StoreConnection &connection)
{
    const QString doing = QStringLiteral("cannot read the revoked cards");
    QList<Revocation> revocations;
    const Check read = ReadEveryRow(
        connection, QStringLiteral("SELECT %1 FROM card_revocations ORDER BY revoked_at, uid").arg(RevocationColumns),
        {}, doing, [&revocations](const QSqlQuery &row) -> Check {
            revocations.append(revocationFromRow(row));
            return {};
        });
    if (!read.ok())
        return read.failure();
    return revocations;
}

} // namespace kavrel::records
