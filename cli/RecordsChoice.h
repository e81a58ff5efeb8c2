#pragma once

#include "cli/CommonOptions.h"
#include "records/RecordStore.h"
#include "records/StoreUrl.h"
#include "result/Result.h"
#include "station/StationIdentity.h"
#include "station/StationRecords.h"

#include <QString>

#include <memory>
#include <optional>

namespace kavrel::cli {

class Output;

// The store the records go to: --records, else the Records setting, else
// StoreUrl::Default(). Refused (FailureKind::Input) when malformed, saying
// where the URL came from.
result::Result<records::StoreUrl> ChosenStoreUrl(const CommonOptions &options);

// The names a record and a report carry: --station, else the host name;
// --operator, else the login name. A name given on the command line with a
// character that a terminal or a report cannot show as it is (a control
// character, an escape sequence) is refused, saying which option and where;
// one from the system is shown with such characters escaped.
result::Result<QString> ChosenStation(const CommonOptions &options);
result::Result<QString> ChosenOperator(const CommonOptions &options);
// Both names, and this tool as the program that did the job.
result::Result<station::StationIdentity> ChosenIdentity(const CommonOptions &options);

// Opens the chosen store; null when records are off (none). Refused (Input)
// when the URL is malformed; a Store failure, naming the URL without a
// password and the cause, when the store cannot be opened. Its waits are the
// store's bounds, and SIGINT or SIGTERM give them up (Interrupted).
result::Result<std::unique_ptr<records::RecordStore>> OpenChosenStore(const CommonOptions &options);
// The records of a job: the chosen store, opened with SIGINT and SIGTERM
// giving up its waits, and the chosen names (ChosenIdentity).
result::Result<station::StationRecords> OpenStationRecords(const CommonOptions &options);
// A single job's result once its record went in or did not: a job that did
// what it should fails with the store's refusal ("not in the records store:
// ..."); beside a job that failed, the refusal is said and the job's own
// failure stays.
result::Check ReportRecorded(const result::Check &job, const std::optional<result::Failure> &notRecorded, Output &out);
// The same for the commands that only read: a store that is not there is
// refused as such and nothing is made (records::RecordStore::OpenExisting).
result::Result<std::unique_ptr<records::RecordStore>> OpenChosenStoreToRead(const CommonOptions &options);

// The chosen store of a command that cannot do without one, opened to read
// (OpenChosenStoreToRead) or to change (OpenChosenStore), with its URL in the
// JSON document ("store"). Records off (none) are refused, saying what the
// command needs the store for ("there are none to read").
enum class StoreUse { Read, Change };
// The refusal of records off for a command that needs them for what needs says.
result::Failure RecordsOff(const QString &needs);
result::Result<std::unique_ptr<records::RecordStore>> OpenNeededStore(const CommonOptions &options, StoreUse use,
                                                                      const QString &needs, Output &out);

} // namespace kavrel::cli
