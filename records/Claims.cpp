#include "records/Claims.h"

#include "records/ClaimHolder.h"
#include "records/RecordRows.h"
#include "records/Revocations.h"
#include "records/StoreConnection.h"

#include <QUuid>

#include <optional>

using kavrel::result::Check;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::records {

namespace {

// A claim row as the store holds it.
struct ClaimRow {
    bool issued = false;
    QString station;
    QString operatorName;
    QString holder;
    qint64 claimedMs = 0;
    QString token;
    std::optional<qint64> recordId;
    std::optional<qint64> refersTo;
    bool stale = false; // older than the stale age by the store's clock
};

// A loser's insert meets the row of the winner; a claim let go between the
// insert and the read is claimed afresh, a few times at most.
constexpr int ClaimAttempts = 3;

QString newToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<qint64> idOrNone(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}

Result<bool> insertClaim(StoreConnection &connection, const Record &draft, const QString &token, const QString &doing)
{
    auto inserted = connection.run(
        QStringLiteral(
            "INSERT INTO card_claims (uid, template_sha256, template_name, state, station, operator, holder, "
            "claimed_ms, token) VALUES (?, ?, ?, 'issuing', ?, ?, ?, %1, ?) "
            "ON CONFLICT (uid, template_sha256) DO NOTHING")
            .arg(connection.nowMsSql()),
        {draft.uid, draft.templateSha256, draft.templateName, draft.station, draft.operatorName, ThisClaimHolder(),
         token},
        doing);
    if (!inserted.ok())
        return inserted.failure();
    return inserted.value().numRowsAffected() == 1;
}

Result<std::optional<ClaimRow>> readClaim(StoreConnection &connection, const Record &draft,
                                          std::chrono::seconds staleAfter, const QString &doing)
{
    auto read = connection.run(
        QStringLiteral("SELECT state, station, operator, holder, claimed_ms, token, record_id, refers_to, "
                       "CASE WHEN claimed_ms <= %1 - ? THEN 1 ELSE 0 END "
                       "FROM card_claims WHERE uid = ? AND template_sha256 = ?")
            .arg(connection.nowMsSql()),
        {qint64(staleAfter.count()) * 1000, draft.uid, draft.templateSha256}, doing);
    if (!read.ok())
        return read.failure();
    QSqlQuery row = std::move(read).value();
    if (!row.next())
        return std::optional<ClaimRow>();
    ClaimRow claim{row.value(0).toString() == QLatin1String("issued"),
                   row.value(1).toString(),
                   row.value(2).toString(),
                   row.value(3).toString(),
                   row.value(4).toLongLong(),
                   row.value(5).toString(),
                   idOrNone(row.value(6)),
                   idOrNone(row.value(7)),
                   row.value(8).toInt() != 0};
    row.finish();
    return std::optional<ClaimRow>(claim);
}

Result<std::optional<Record>> readRecord(StoreConnection &connection, qint64 id, const QString &doing)
{
    auto read = connection.run(QStringLiteral("SELECT %1 FROM card_records WHERE id = ?").arg(RecordColumnsSql()), {id},
                               doing);
    if (!read.ok())
        return read.failure();
    QSqlQuery row = std::move(read).value();
    if (!row.next())
        return std::optional<Record>();
    Record record = RecordFromRow(row);
    row.finish();
    return std::optional<Record>(record);
}

// Takes the row over for this station when it still holds the token read;
// false when another station took it first.
Result<bool> takeOver(StoreConnection &connection, const Record &draft, const ClaimRow &row,
                      std::optional<qint64> refersTo, const QString &token, const QString &doing)
{
    auto updated = connection.run(
        QStringLiteral("UPDATE card_claims SET state = 'issuing', template_name = ?, station = ?, operator = ?, "
                       "holder = ?, claimed_ms = %1, token = ?, refers_to = ? "
                       "WHERE uid = ? AND template_sha256 = ? AND token = ?")
            .arg(connection.nowMsSql()),
        {draft.templateName, draft.station, draft.operatorName, ThisClaimHolder(), token,
         refersTo ? QVariant(*refersTo) : QVariant(QMetaType::fromType<qlonglong>()), draft.uid, draft.templateSha256,
         row.token},
        doing);
    if (!updated.ok())
        return updated.failure();
    return updated.value().numRowsAffected() == 1;
}

Check claimable(const Record &draft)
{
    if (draft.uid.isEmpty() || draft.templateSha256.isEmpty() || draft.station.isEmpty())
        return Refused(QStringLiteral("a claim needs the card's UID, the template's SHA-256 and the station"));
    return {};
}

ClaimOutcome claimed(const Record &draft, const QString &token, std::optional<qint64> refersTo,
                     const QString &tookOverFrom)
{
    ClaimOutcome outcome;
    outcome.claim = Claim{draft.uid, draft.templateSha256, token, refersTo, refersTo.has_value(), tookOverFrom};
    return outcome;
}

} // namespace

QString ClaimingCard(const QString &uid)
{
    return QStringLiteral("cannot claim card %1").arg(uid);
}

Result<ClaimOutcome> ClaimCard(StoreConnection &connection, const Record &draft, bool repeat,
                               std::chrono::seconds staleAfter)
{
    if (const Check usable = claimable(draft); !usable.ok())
        return usable.failure();
    const QString doing = ClaimingCard(draft.uid);
    for (int attempt = 0; attempt < ClaimAttempts; ++attempt) {
        WriteTransaction transaction(connection);
        if (const Check begun = transaction.begin(doing); !begun.ok())
            return begun.failure();
        const Result<std::optional<Revocation>> revoked = FindRevocation(connection, draft.uid, doing);
        if (!revoked.ok())
            return revoked.failure();
        if (revoked.value()) {
            ClaimOutcome outcome;
            outcome.status = ClaimOutcome::Status::Revoked;
            outcome.revocation = revoked.value();
            return outcome;
        }
        const QString token = newToken();
        const Result<bool> inserted = insertClaim(connection, draft, token, doing);
        if (!inserted.ok())
            return inserted.failure();
        if (inserted.value()) {
            if (const Check committed = transaction.commit(doing); !committed.ok())
                return committed.failure();
            return claimed(draft, token, std::nullopt, QString());
        }
        const auto read = readClaim(connection, draft, staleAfter, doing);
        if (!read.ok())
            return read.failure();
        if (!read.value())
            continue;
        const ClaimRow &row = *read.value();

        std::optional<qint64> refersTo = row.refersTo;
        QString tookOverFrom;
        if (row.issued) {
            if (!repeat || !row.recordId) {
                ClaimOutcome outcome;
                outcome.status = ClaimOutcome::Status::AlreadyIssued;
                if (row.recordId) {
                    const auto issued = readRecord(connection, *row.recordId, doing);
                    if (!issued.ok())
                        return issued.failure();
                    outcome.issued = issued.value();
                }
                return outcome;
            }
            refersTo = row.recordId;
        } else if (row.stale || ClaimHolderIsGone(row.holder)) {
            tookOverFrom = row.station;
        } else {
            ClaimOutcome outcome;
            outcome.status = ClaimOutcome::Status::BeingIssued;
            outcome.holding
                = ClaimHolding{row.station, row.operatorName, QDateTime::fromMSecsSinceEpoch(row.claimedMs, Qt::UTC)};
            return outcome;
        }
        const Result<bool> taken = takeOver(connection, draft, row, refersTo, token, doing);
        if (!taken.ok())
            return taken.failure();
        if (!taken.value())
            continue;
        if (const Check committed = transaction.commit(doing); !committed.ok())
            return committed.failure();
        return claimed(draft, token, refersTo, tookOverFrom);
    }
    return connection.failure(doing, QStringLiteral("other stations kept changing its claim; lay the card again"));
}

Result<qint64> FinishClaim(StoreConnection &connection, const Claim &claim, Record record)
{
    record.uid = claim.uid;
    record.templateSha256 = claim.templateSha256;
    record.refersTo = claim.refersTo;
    record.reissue = claim.reissue;
    if (const Check storable = CheckStorable(record); !storable.ok())
        return storable.failure();
    if (record.outcome == RecordOutcome::Skipped)
        return Refused(QStringLiteral("card %1 was claimed, so its record is not a skip; "
                                      "record a skip with insert instead of claiming")
                           .arg(record.uid));
    const QString doing = RecordingCard(record.uid);
    WriteTransaction transaction(connection);
    if (const Check begun = transaction.begin(doing); !begun.ok())
        return begun.failure();
    const Result<qint64> inserted = InsertRecord(connection, record, doing);
    if (!inserted.ok())
        return inserted.failure();
    const qint64 id = inserted.value();
    // Only this claim is touched: one taken over by another station meanwhile
    // stays that station's.
    const bool issued = record.outcome == RecordOutcome::Success;
    const auto settled = issued
        ? connection.run(QStringLiteral("UPDATE card_claims SET state = 'issued', record_id = ?, refers_to = NULL "
                                        "WHERE uid = ? AND template_sha256 = ? AND token = ?"),
                         {id, claim.uid, claim.templateSha256, claim.token}, doing)
        : connection.run(QStringLiteral("DELETE FROM card_claims WHERE uid = ? AND template_sha256 = ? AND token = ?"),
                         {claim.uid, claim.templateSha256, claim.token}, doing);
    if (!settled.ok())
        return settled.failure();
    if (const Check committed = transaction.commit(doing); !committed.ok())
        return committed.failure();
    return id;
}

} // namespace kavrel::records
