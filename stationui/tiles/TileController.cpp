#include "stationui/tiles/TileController.h"

#include <QMetaObject>

#include <chrono>
#include <exception>

using kavrel::link::Cancellation;
using kavrel::selftest::StepName;
using kavrel::station::Admission;
using kavrel::station::GoesToRework;
using kavrel::station::UnitAdmission;
using kavrel::station::UnitHistory;

namespace kavrel::stationui {

namespace {

// How often a wait for the label looks at the cancellation.
constexpr std::chrono::milliseconds LabelPoll{10};

} // namespace

// The job's events, on its thread, passed on to the window's thread.
class TileController::Relay : public TileEvents {
public:
    Relay(TileController &tile, const Cancellation &cancel)
        : tile_(tile)
        , cancel_(cancel)
    {}

    void waiting() override
    {
        const bool scan = tile_.rules_.scan;
        post([scan](TileState state) { return tile::Waiting(std::move(state), scan); });
    }
    UnitAdmission unitArrived(const QString &serial) override
    {
        const UnitAdmission admitted = tile_.admit(serial, cancel_);
        post([serial, admission = admitted.admission](TileState state) {
            return tile::UnitArrived(std::move(state), serial, admission);
        });
        if (admitted.admission == Admission::Stop && !tile_.stopCause_.isEmpty())
            post([cause = tile_.stopCause_](TileState state) { return tile::Stopped(std::move(state), cause); });
        // A unit whose label differs has its verdict once the job has recorded it (unitDone).
        if (admitted.admission == Admission::ToRework)
            verdictGiven();
        return admitted;
    }
    void stepStarted(StepName step) override
    {
        post([step](TileState state) { return tile::StepStarted(std::move(state), step); });
    }
    void unitDone(const UnitVerdict &verdict) override
    {
        UnitHistory after = tile_.history_;
        ++after.tests;
        after.failures += verdict.passed ? 0 : 1;
        after.passed = after.passed || verdict.passed;
        const bool toRework = tile_.rules_.history && GoesToRework(after, tile_.rules_.retests);
        post([verdict, toRework](TileState state) { return tile::UnitDone(std::move(state), verdict, toRework); });
        verdictGiven();
    }
    void unitInterrupted(StepName step) override
    {
        post([step](TileState state) { return tile::UnitInterrupted(std::move(state), step); });
    }
    void cardFound(const QString &uid) override
    {
        post([uid](TileState state) { return tile::CardFound(std::move(state), uid); });
    }
    void rowTaken(int row) override
    {
        post([row](TileState state) { return tile::RowTaken(std::move(state), row); });
    }
    void cardProgress(CardStage stage, int done, int total) override
    {
        post(
            [stage, done, total](TileState state) { return tile::CardProgress(std::move(state), stage, done, total); });
    }
    void cardDone(const CardVerdict &verdict) override
    {
        post([verdict](TileState state) { return tile::CardDone(std::move(state), verdict); });
    }
    // The yield is read again once the store has the card's record.
    void cardRecorded(const std::optional<QString> &notRecorded) override
    {
        post([notRecorded](TileState state) { return tile::CardRecorded(std::move(state), notRecorded); });
        verdictGiven();
    }
    void readerGone(const QString &cause) override
    {
        post([cause](TileState state) { return tile::ReaderGone(std::move(state), cause); });
    }

private:
    template<typename Change>
    void post(Change change)
    {
        QMetaObject::invokeMethod(
            &tile_, [tile = &tile_, change] { tile->show(change(tile->state_)); }, Qt::QueuedConnection);
    }
    void verdictGiven()
    {
        QMetaObject::invokeMethod(
            &tile_, [tile = &tile_] { emit tile->verdictGiven(); }, Qt::QueuedConnection);
    }

    TileController &tile_;
    const Cancellation &cancel_;
};

TileController::TileController(int number, StationReader reader, std::unique_ptr<TileJob> job, TileRules rules,
                               QObject *parent)
    : QObject(parent)
    , rules_(std::move(rules))
    , job_(std::move(job))
{
    state_.number = number;
    state_.name = reader.given;
}

TileController::~TileController()
{
    stop();
    if (thread_)
        thread_->wait();
}

bool TileController::start()
{
    if (thread_)
        return false;
    stopFlag_ = false;
    show(tile::Waiting(state_, rules_.scan));
    thread_.reset(QThread::create([this] {
        const Cancellation cancel(&stopFlag_);
        Relay relay(*this, cancel);
        QString cause;
        try {
            cause = job_->run(cancel, relay).message();
        } catch (const std::exception &error) {
            cause = QString::fromLocal8Bit(error.what());
        }
        QMetaObject::invokeMethod(
            this, [this, cause] { ended(cause); }, Qt::QueuedConnection);
    }));
    thread_->start();
    return true;
}

void TileController::stop()
{
    {
        const std::lock_guard lock(labelMutex_);
        stopFlag_ = true;
    }
    labelScanned_.notify_all();
}

void TileController::scanLabel(const QString &label)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return;
    {
        const std::lock_guard lock(labelMutex_);
        label_ = trimmed;
    }
    labelScanned_.notify_all();
    show(tile::LabelScanned(state_, trimmed));
}

void TileController::show(const TileState &state)
{
    state_ = state;
    emit changed();
}

void TileController::ended(const QString &cause)
{
    if (thread_) {
        thread_->wait();
        thread_.reset();
    }
    // A tile that stopped itself keeps its cause.
    if (state_.activity != TileActivity::Stopped || !cause.isEmpty())
        show(tile::Stopped(state_, cause));
    emit jobEnded();
}

std::optional<QString> TileController::awaitLabel(const Cancellation &cancel)
{
    std::unique_lock lock(labelMutex_);
    while (label_.isEmpty()) {
        if (cancel.requested())
            return std::nullopt;
        labelScanned_.wait_for(lock, LabelPoll);
    }
    return std::exchange(label_, QString());
}

UnitAdmission TileController::admit(const QString &serial, const Cancellation &cancel)
{
    history_ = {};
    stopCause_.clear();
    QString label;
    if (rules_.scan) {
        std::optional<QString> scanned = awaitLabel(cancel);
        if (!scanned)
            return {Admission::Stop, {}};
        label = *std::move(scanned);
    }
    if (rules_.history) {
        const auto history = rules_.history(serial, cancel);
        if (!history.ok()) {
            // Without its history a unit could be tested once too often: the tile stops and says why.
            stopCause_ = history.message();
            stopFlag_ = true;
            return {Admission::Stop, label};
        }
        history_ = history.value();
    }
    if (rules_.scan && label != serial)
        return {Admission::LabelDiffers, label};
    if (rules_.history && GoesToRework(history_, rules_.retests))
        return {Admission::ToRework, label};
    return {Admission::Test, label};
}

} // namespace kavrel::stationui
