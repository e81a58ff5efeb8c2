#include "stationapp/StationJobs.h"

#include "records/RecordFilter.h"
#include "station/LineYield.h"
#include "stationapp/FixtureJob.h"
#include "stationapp/IssuingJob.h"
#include "stationui/tiles/RecordReader.h"

#include "Version.h"

#include <memory>
#include <optional>

using kavrel::link::Cancellation;
using kavrel::records::RecordFilter;
using kavrel::records::RecordJob;
using kavrel::result::Result;
using kavrel::station::StationIdentity;
using kavrel::station::UnitHistory;
using kavrel::station::UnitHistoryOf;
using kavrel::stationui::RecordReader;
using kavrel::stationui::StationOptions;
using kavrel::stationui::StationReader;
using kavrel::stationui::TileRules;
using kavrel::stationui::TileSetup;

namespace kavrel::stationapp {

namespace {

// A unit's tests at every station that shares the store, read on the tile's
// thread through a store of its own.
TileRules::History historyFrom(const records::StoreUrl &url)
{
    auto reader = std::make_shared<std::optional<RecordReader>>();
    return [url, reader](const QString &serial, const Cancellation &cancel) -> Result<UnitHistory> {
        if (!*reader)
            reader->emplace(url, cancel.flag());
        RecordFilter filter;
        filter.job = RecordJob::Selftest;
        filter.readerSerial = serial;
        const auto records = (*reader)->list(filter);
        if (!records.ok())
            return records.failure();
        return UnitHistoryOf(records.value(), serial);
    };
}

} // namespace

StationIdentity StationIdentityOf(const StationOptions &options)
{
    return {options.station, options.operatorName,
            QStringLiteral("kavrel-m1-station ") + QString::fromLatin1(KavrelVersion)};
}

TileSetup MakeTileSetup(const StationReader &reader, const StationOptions &options)
{
    TileRules rules;
    rules.issuing = options.issuing();
    rules.scan = options.scan;
    rules.retests = options.retests;
    const StationIdentity identity = StationIdentityOf(options);
    if (options.issuing())
        return {std::make_unique<IssuingJob>(IssuingJobSetup{reader.device, options, identity}), std::move(rules)};
    rules.history = historyFrom(options.records);
    return {std::make_unique<FixtureJob>(FixtureJobSetup{reader.device, options.plan, options.jsonLinesReport,
                                                         options.junitReport, options.records, identity}),
            std::move(rules)};
}

} // namespace kavrel::stationapp
