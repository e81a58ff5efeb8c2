#include "stationapp/StationIssue.h"

#include "result/PrintableText.h"

using kavrel::issuing::LoadedMasterKey;
using kavrel::result::Failure;
using kavrel::result::PrintableText;
using kavrel::result::Refused;
using kavrel::result::Result;
using kavrel::station::IssueJobFiles;
using kavrel::station::JobMasterKeyFile;
using kavrel::station::LoadJobMasterKey;
using kavrel::station::PreparedIssue;
using kavrel::station::PrepareIssue;
using kavrel::station::ReadIssueJob;
using kavrel::station::StationRecords;
using kavrel::stationui::StationOptions;

namespace kavrel::stationapp {

namespace {

// The job's master key, read once: none when the job diversifies no keys.
Result<std::optional<LoadedMasterKey>> masterKeyOf(const IssueJobFiles &job, const QString &given)
{
    const std::optional<QString> named = JobMasterKeyFile(job);
    if (!named && given.isEmpty())
        return std::optional<LoadedMasterKey>();
    if (!named)
        return Refused(QStringLiteral("--master-key: job %1 diversifies no keys, so it takes no master key")
                           .arg(PrintableText(job.job.name)));
    const Result<LoadedMasterKey> loaded = LoadJobMasterKey(job, given.isEmpty() ? *named : given);
    if (!loaded.ok() && given.isEmpty())
        return Failure{loaded.kind(),
                       QStringLiteral("%1 (the file job %2's fields name, taken from the current folder when the name "
                                      "is relative); give the master key file with --master-key FILE")
                           .arg(loaded.message(), PrintableText(job.job.name))};
    if (!loaded.ok())
        return loaded.failure();
    return std::optional(loaded.value());
}

} // namespace

Result<PreparedIssue> PrepareStationIssue(StationRecords &records, const StationOptions &options)
{
    if (!records.on())
        return Refused(QStringLiteral("records are off (--records none), but a card issuing job's rows are in the "
                                      "records store; give the store that holds job %1")
                           .arg(PrintableText(options.issueJob)));
    const Result<IssueJobFiles> job = ReadIssueJob(records, options.issueJob);
    if (!job.ok())
        return job.failure();
    const Result<std::optional<LoadedMasterKey>> master = masterKeyOf(job.value(), options.masterKeyFile);
    if (!master.ok())
        return master.failure();
    return PrepareIssue(job.value(), master.value(), options.issueSwitches);
}

} // namespace kavrel::stationapp
