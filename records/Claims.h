#pragma once

#include "records/Claim.h"
#include "records/Record.h"
#include "result/Result.h"

#include <chrono>

namespace kavrel::records {

class StoreConnection;

// Claims the draft's (UID, template) for the draft's station, in one
// transaction whose insert the unique key (UID, template) lets only one
// station win. repeat claims an issued card again as a re-issue; a revoked
// card is never claimed. A claim
// still being written elsewhere is taken over when its holder is a process
// of this machine that is gone, or when it is older than staleAfter by the
// store's clock; see RecordStore::claim.
result::Result<ClaimOutcome> ClaimCard(StoreConnection &connection, const Record &draft, bool repeat,
                                       std::chrono::seconds staleAfter);

// What a failed claim says was being done: "cannot claim card UID".
QString ClaimingCard(const QString &uid);

// Records the card's job and, in the same transaction, marks the card issued
// (success) or lets the claim go (failed, incomplete). The id of the record.
result::Result<qint64> FinishClaim(StoreConnection &connection, const Claim &claim, Record record);

} // namespace kavrel::records
