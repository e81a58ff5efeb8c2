#pragma once

#include "records/Record.h"
#include "records/Revocation.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kavrel::records {

// A station's right to write one card with one template, held in the store
// until the card's record finishes it.
struct Claim {
    QString uid;
    QString templateSha256;
    QString token; // tells this claim from a later one on the same card
    // A re-issue: the record of the issue before it.
    std::optional<qint64> refersTo;
    bool reissue = false;
    // The station whose claim this one took over (it crashed or ran too
    // long); empty when the card was free.
    QString tookOverFrom;
};

// A claim held by another station that is writing the card now.
struct ClaimHolding {
    QString station;
    QString operatorName;
    QDateTime since; // UTC, by the store's clock
};

struct ClaimOutcome {
    enum class Status {
        Claimed,       // write the card, then finish the claim with its record
        AlreadyIssued, // skip the card: issued is the record of the issue
        BeingIssued,   // skip the card: holding says who writes it now
        Revoked,       // never write the card: revocation says when and why
    };
    Status status = Status::Claimed;
    Claim claim;                          // Claimed
    std::optional<Record> issued;         // AlreadyIssued
    ClaimHolding holding;                 // BeingIssued
    std::optional<Revocation> revocation; // Revoked
};

} // namespace kavrel::records
