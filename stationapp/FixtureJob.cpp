#include "stationapp/FixtureJob.h"

#include "station/StationRecords.h"
#include "station/UnitsOnFixture.h"

using kavrel::link::Cancellation;
using kavrel::result::Check;
using kavrel::result::Result;
using kavrel::selftest::InterruptedUnit;
using kavrel::selftest::StepName;
using kavrel::selftest::StepResult;
using kavrel::selftest::UnitResult;
using kavrel::station::FixtureObserver;
using kavrel::station::ModuleTestReport;
using kavrel::station::ModuleTestSetup;
using kavrel::station::RunUnitsOnFixture;
using kavrel::station::StationRecords;
using kavrel::station::UnitAdmission;
using kavrel::stationui::TileEvents;
using kavrel::stationui::UnitVerdict;

namespace kavrel::stationapp {

namespace {

UnitVerdict verdictOf(const UnitResult &unit)
{
    const std::optional<StepResult> failed = unit.failedStep();
    if (!failed)
        return {true, std::nullopt, {}, {}};
    return {false, failed->step, failed->measured.text, failed->limit.text};
}

// The fixture's events as the tile's.
class TileRelay : public FixtureObserver {
public:
    explicit TileRelay(TileEvents &events)
        : events_(events)
    {}

    void waitingForUnit() override { events_.waiting(); }
    UnitAdmission unitAnswered(const QString &serial) override { return events_.unitArrived(serial); }
    void stepStarted(StepName step) override { events_.stepStarted(step); }
    void unitReported(const ModuleTestReport &report) override
    {
        if (const UnitResult *unit = report.unit())
            events_.unitDone(verdictOf(*unit));
        else if (const auto *interrupted = std::get_if<InterruptedUnit>(&report.outcome))
            events_.unitInterrupted(interrupted->step);
    }
    void readerGone(const QString &cause) override { events_.readerGone(cause); }

private:
    TileEvents &events_;
};

} // namespace

Check FixtureJob::run(const Cancellation &cancel, TileEvents &events)
{
    // The store is given up with the tile's stop, as the reader is.
    Result<StationRecords> records = StationRecords::Open(setup_.records, setup_.identity, cancel.flag());
    if (!records.ok())
        return records.failure();
    const ModuleTestSetup setup{setup_.device, setup_.plan, setup_.jsonLinesReport, setup_.junitReport,
                                std::move(records).value()};
    TileRelay relay(events);
    return RunUnitsOnFixture(setup, cancel, relay);
}

} // namespace kavrel::stationapp
