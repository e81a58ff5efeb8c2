#pragma once

#include "records/StoreUrl.h"
#include "result/Result.h"

#include <QString>

#include <chrono>

namespace kavrel::records {

// "records store URL: what was being done: the cause[; what to do]", the one
// shape of every failure of a store; the advice is added for the causes an
// operator meets where the driver does not give it. busy is how long SQLite
// waited for another process, for the advice on a locked file.
result::Failure StoreFailure(const StoreUrl &url, const QString &doing, const QString &cause,
                             std::chrono::milliseconds busy, result::FailureKind kind = result::FailureKind::Store);

} // namespace kavrel::records
