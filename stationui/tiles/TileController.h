#pragma once

#include "link/Cancellation.h"
#include "result/Result.h"
#include "station/LineYield.h"
#include "stationui/tiles/StationReader.h"
#include "stationui/tiles/TileJob.h"
#include "stationui/tiles/TileState.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace kavrel::stationui {

// What a tile decides beside its job: whether it issues cards or tests
// units, whether a unit's label is scanned first, and how often a unit that
// failed may be tested again.
struct TileRules {
    bool issuing = false;
    bool scan = false;
    int retests = 2;
    // A unit's tests so far at every station that shares the store, asked on
    // the job's thread before the unit is tested; none: no limit on retests.
    using History
        = std::function<result::Result<station::UnitHistory>(const QString &serial, const link::Cancellation &cancel)>;
    History history;
};

// One tile's job, without widgets: it runs on a thread of its own with its own
// cancellation, and every event comes to the window's thread as a queued call
// that turns the tile's state, so the window never waits for a reader.
class TileController : public QObject {
    Q_OBJECT
public:
    TileController(int number, StationReader reader, std::unique_ptr<TileJob> job, TileRules rules,
                   QObject *parent = nullptr);
    // Cancels the job and waits for its thread, which ends within
    // milliseconds of the cancellation.
    ~TileController() override;

    const TileState &state() const { return state_; }
    const TileRules &rules() const { return rules_; }
    bool running() const { return thread_ != nullptr; }

    // Starts the job; false while it runs or has not ended yet.
    bool start();
    // Asks the job to end at once; jobEnded() once it has.
    void stop();
    // The label scanned for the next unit (scan mode).
    void scanLabel(const QString &label);

signals:
    void changed();
    // A unit or card has its verdict and went to the store (as far as it
    // took it), so the yield has changed.
    void verdictGiven();
    void jobEnded();

private:
    class Relay;

    void show(const TileState &state);
    void ended(const QString &cause);
    // On the job's thread: what becomes of a unit that answered.
    station::UnitAdmission admit(const QString &serial, const link::Cancellation &cancel);
    // On the job's thread: the label scanned for the unit; none when stopped first.
    std::optional<QString> awaitLabel(const link::Cancellation &cancel);

    TileRules rules_;
    TileState state_;
    std::unique_ptr<TileJob> job_;
    std::atomic<bool> stopFlag_{false};
    // A QThread, so that a port's socket notifiers have the event dispatcher they need.
    std::unique_ptr<QThread> thread_;
    std::mutex labelMutex_;
    std::condition_variable labelScanned_;
    QString label_;
    // On the job's thread: the tests of the unit in hand before this one.
    station::UnitHistory history_;
    // On the job's thread: why the tile stopped itself at the last unit; empty when it did not.
    QString stopCause_;
};

} // namespace kavrel::stationui
