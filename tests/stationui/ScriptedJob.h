#pragma once

#include "selftest/Step.h"
#include "stationui/StationWindow.h"
#include "stationui/tiles/TileJob.h"

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <semaphore>
#include <thread>

// A tile's job that plays a script in place of a reader: the events a real
// job gives, then it holds until it is cancelled and notes when it saw that.
struct JobWatch {
    std::atomic<bool> running{false};
    std::atomic<qint64> cancelSeenNs{0};
    // The script's AwaitGo() waits for a release, so a test lets it on one unit at a time.
    std::counting_semaphore<64> go{0};
};

inline qint64 NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

using Script = std::function<void(const kavrel::link::Cancellation &, kavrel::stationui::TileEvents &, JobWatch &)>;

class ScriptedJob : public kavrel::stationui::TileJob {
public:
    ScriptedJob(Script script, std::shared_ptr<JobWatch> watch)
        : script_(std::move(script))
        , watch_(std::move(watch))
    {}

    kavrel::result::Check run(const kavrel::link::Cancellation &cancel, kavrel::stationui::TileEvents &events) override
    {
        watch_->running = true;
        script_(cancel, events, *watch_);
        while (!cancel.requested())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        watch_->cancelSeenNs = NowNs();
        watch_->running = false;
        return {};
    }

private:
    Script script_;
    std::shared_ptr<JobWatch> watch_;
};

// Waits for the test's release; false when cancelled first.
inline bool AwaitGo(const kavrel::link::Cancellation &cancel, JobWatch &watch)
{
    while (!watch.go.try_acquire_for(std::chrono::milliseconds(1)))
        if (cancel.requested())
            return false;
    return true;
}

inline kavrel::stationui::UnitVerdict Passed()
{
    return {true, std::nullopt, {}, {}};
}

inline kavrel::stationui::UnitVerdict FailedAt(kavrel::selftest::StepName step, const QString &measured,
                                               const QString &limit)
{
    return {false, step, measured, limit};
}

// A unit answers, is tested step by step up to the step that fails, and gets
// its verdict; one whose label differs fails its link step untested.
inline void TestUnit(kavrel::stationui::TileEvents &events, const QString &serial,
                     const kavrel::stationui::UnitVerdict &verdict)
{
    events.waiting();
    const kavrel::station::UnitAdmission admitted = events.unitArrived(serial);
    if (admitted.admission == kavrel::station::Admission::LabelDiffers)
        events.unitDone(
            FailedAt(kavrel::selftest::StepName::Link, "label and module differ", "label " + admitted.label));
    if (admitted.admission != kavrel::station::Admission::Test)
        return;
    for (const kavrel::selftest::StepName step : kavrel::selftest::AllSteps) {
        events.stepStarted(step);
        if (verdict.failedStep == step)
            break;
    }
    events.unitDone(verdict);
}

// Tiles whose jobs play scripts, the n-th reader's (from 0) by script(n).
struct ScriptedTiles {
    std::function<Script(int)> script;
    kavrel::stationui::TileRules rules;
    QList<std::shared_ptr<JobWatch>> watches;

    kavrel::stationui::TileFactory factory()
    {
        return [this](const kavrel::stationui::StationReader &, const kavrel::stationui::StationOptions &options) {
            auto watch = std::make_shared<JobWatch>();
            const int n = int(watches.size());
            watches.append(watch);
            kavrel::stationui::TileRules tileRules = rules;
            tileRules.scan = options.scan;
            tileRules.issuing = options.issuing();
            return kavrel::stationui::TileSetup{std::make_unique<ScriptedJob>(script(n), watch), tileRules};
        };
    }
};
