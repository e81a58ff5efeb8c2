#pragma once

#include "cli/CommonOptions.h"
#include "records/RecordStore.h"
#include "records/StoreUrl.h"
#include "result/Result.h"

#include <QString>

#include <memory>

namespace kavrel::cli {

// The store the records go to: --records, else the Records setting, else
// StoreUrl::Default(). Refused (FailureKind::Input) when malformed, saying
// where the URL came from.
result::Result<records::StoreUrl> ChosenStoreUrl(const CommonOptions &options);

// The names a record carries: --station, else the host name; --operator,
// else the login name.
QString ChosenStation(const CommonOptions &options);
QString ChosenOperator(const CommonOptions &options);

// Opens the chosen store; null when records are off (none). Refused (Input)
// when the URL is malformed; a Store failure, naming the URL without a
// password and the cause, when the store cannot be opened. Its waits are the
// store's bounds, and SIGINT or SIGTERM give them up (Interrupted).
result::Result<std::unique_ptr<records::RecordStore>> OpenChosenStore(const CommonOptions &options);

} // namespace kavrel::cli
