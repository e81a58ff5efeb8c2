#include "stationapp/StationJobs.h"

#include "records/RecordFilter.h"
#include "station/LineYield.h"
#include "stationui/tiles/RecordReader.h"

#include <memory>
#include <optional>

using kavrel::link::Cancellation;
using kavrel::records::RecordFilter;
using kavrel::records::RecordJob;
using kavrel::result::Check;
using kavrel::result::Refused;
using kavrel::result::Result;
using kavrel::station::UnitHistory;
using kavrel::station::UnitHistoryOf;
using kavrel::stationui::RecordReader;
using kavrel::stationui::StationOptions;
using kavrel::stationui::StationReader;
using kavrel::stationui::TileEvents;
using kavrel::stationui::TileJob;
using kavrel::stationui::TileRules;
using kavrel::stationui::TileSetup;

namespace kavrel::stationapp {

namespace {

// Stands for the module test's unit run and the card issuing job until the
// station's library has them: the tile says so and stops.
class JobNotBuilt : public TileJob {
public:
    explicit JobNotBuilt(bool issuing)
        : issuing_(issuing)
    {}

    Check run(const Cancellation &, TileEvents &) override
    {
        return Refused(issuing_ ? QStringLiteral("card issuing is not in this build yet")
                                : QStringLiteral("the module test is not in this build yet"));
    }

private:
    bool issuing_;
};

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
        const auto records = (*reader)->list(filter);
        if (!records.ok())
            return records.failure();
        return UnitHistoryOf(records.value(), serial);
    };
}

} // namespace

TileSetup MakeTileSetup(const StationReader &, const StationOptions &options)
{
    TileRules rules;
    rules.issuing = options.issuing();
    rules.scan = options.scan;
    rules.retests = options.retests;
    if (!options.issuing())
        rules.history = historyFrom(options.records);
    return {std::make_unique<JobNotBuilt>(options.issuing()), std::move(rules)};
}

} // namespace kavrel::stationapp
