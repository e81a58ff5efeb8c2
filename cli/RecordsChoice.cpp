#include "cli/RecordsChoice.h"

#include "Version.h"
#include "cli/Interruption.h"
#include "cli/Output.h"
#include "station/StationChoice.h"

using kavrel::records::RecordStore;
using kavrel::records::StoreOptions;
using kavrel::records::StoreUrl;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Refused;
using kavrel::result::Result;
using kavrel::station::GivenName;
using kavrel::station::NotRecorded;
using kavrel::station::StationIdentity;
using kavrel::station::StationRecords;
using kavrel::station::StoreUrlFromSettings;
using kavrel::station::SystemOperatorName;
using kavrel::station::SystemStationName;

namespace kavrel::cli {

Result<StoreUrl> ChosenStoreUrl(const CommonOptions &options)
{
    if (options.records.empty())
        return StoreUrlFromSettings();
    Result<StoreUrl> url = StoreUrl::Parse(QString::fromStdString(options.records));
    if (!url.ok())
        return Refused(QStringLiteral("--records: ") + url.message());
    return url;
}

namespace {

Result<QString> givenName(const char *option, const std::string &given)
{
    Result<QString> name = GivenName(QString::fromStdString(given));
    if (!name.ok())
        return Refused(QStringLiteral("%1: %2").arg(QString::fromLatin1(option), name.message()));
    return name;
}

} // namespace

Result<QString> ChosenStation(const CommonOptions &options)
{
    return options.station.empty() ? SystemStationName() : givenName("--station", options.station);
}

Result<QString> ChosenOperator(const CommonOptions &options)
{
    return options.operatorName.empty() ? SystemOperatorName() : givenName("--operator", options.operatorName);
}

Result<StationIdentity> ChosenIdentity(const CommonOptions &options)
{
    const Result<QString> station = ChosenStation(options);
    if (!station.ok())
        return station.failure();
    const Result<QString> operatorName = ChosenOperator(options);
    if (!operatorName.ok())
        return operatorName.failure();
    return StationIdentity{station.value(), operatorName.value(),
                           QStringLiteral("kavrel-m1-cli ") + QString::fromLatin1(KavrelVersion)};
}

namespace {

Result<std::unique_ptr<RecordStore>> openChosen(const CommonOptions &options, bool toRead)
{
    const Result<StoreUrl> url = ChosenStoreUrl(options);
    if (!url.ok())
        return url.failure();
    if (url.value().isNone())
        return std::unique_ptr<RecordStore>();
    // From here on Ctrl+C gives up a wait on the store rather than ending the
    // program in the middle of it.
    WatchInterruption();
    StoreOptions store;
    store.waits.stop = InterruptionFlag();
    return toRead ? RecordStore::OpenExisting(url.value(), store) : RecordStore::Open(url.value(), store);
}

} // namespace

Result<std::unique_ptr<RecordStore>> OpenChosenStore(const CommonOptions &options)
{
    return openChosen(options, false);
}

Result<StationRecords> OpenStationRecords(const CommonOptions &options)
{
    const Result<StationIdentity> identity = ChosenIdentity(options);
    if (!identity.ok())
        return identity.failure();
    const Result<StoreUrl> url = ChosenStoreUrl(options);
    if (!url.ok())
        return url.failure();
    WatchInterruption();
    return StationRecords::Open(url.value(), identity.value(), InterruptionFlag());
}

Check ReportRecorded(const Check &job, const std::optional<Failure> &notRecorded, Output &out)
{
    if (!notRecorded)
        return job;
    if (job.ok())
        return Failure{FailureKind::Store, NotRecorded(*notRecorded)};
    out.error(NotRecorded(*notRecorded));
    return job;
}

Result<std::unique_ptr<RecordStore>> OpenChosenStoreToRead(const CommonOptions &options)
{
    return openChosen(options, true);
}

Failure RecordsOff(const QString &needs)
{
    return Refused(
        QStringLiteral(
            "records are off (none, by --records or the Records setting): %1; name the store with --records URL")
            .arg(needs));
}

Result<std::unique_ptr<RecordStore>> OpenNeededStore(const CommonOptions &options, StoreUse use, const QString &needs,
                                                     Output &out)
{
    Result<std::unique_ptr<RecordStore>> opened = openChosen(options, use == StoreUse::Read);
    if (!opened.ok())
        return opened;
    if (!opened.value())
        return RecordsOff(needs);
    out.set("store", opened.value()->url().display());
    return opened;
}

} // namespace kavrel::cli
