#pragma once

#include "cli/CommonOptions.h"
#include "cli/Namespace.h"
#include "records/RecordStore.h"
#include "records/StoreUrl.h"
#include "result/Result.h"

#include <QString>

#include <memory>

namespace kavrel::cli {

class Output;

// The store the records go to: --records, else the Records setting, else
// StoreUrl::Default(). Refused (FailureKind::Input) when malformed, saying
// where the URL came from.
Result<StoreUrl> ChosenStoreUrl(const CommonOptions &options);

// The names a record carries: --station, else the host name; --operator,
// else the login name.
QString ChosenStation(const CommonOptions &options);
QString ChosenOperator(const CommonOptions &options);

// Opens the chosen store. ExitDone with store set, or left null when records
// are off (none); ExitUsage after saying why the URL is malformed; ExitStore
// after saying why the store cannot be opened (the URL, without a password,
// and the cause).
int OpenChosenStore(const CommonOptions &options, Output &out, std::unique_ptr<RecordStore> &store);

} // namespace kavrel::cli
