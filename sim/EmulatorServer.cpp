#include "sim/EmulatorServer.h"

#include "link/WaitSlices.h"
#include "sim/FrameLog.h"
#include "sim/PacedWriter.h"
#include "sim/Pty.h"

#include <QDebug>

#include <condition_variable>
#include <optional>

using kavrel::link::NextSliceMs;

namespace kavrel::sim {

namespace {

bool sleepUntil(SteadyTime due, const std::stop_token &stop)
{
    std::mutex mutex;
    std::unique_lock lock(mutex);
    std::condition_variable_any wake;
    wake.wait_until(lock, stop, due, [] { return false; });
    return !stop.stop_requested();
}

} // namespace

EmulatorServer::EmulatorServer(EmulatorOptions options)
    : options_(std::move(options))
    , module_(options_.module)
{}

EmulatorServer::~EmulatorServer()
{
    stop();
}

bool EmulatorServer::start()
{
    if (pty_)
        return false;
    auto pty = std::make_unique<Pty>();
    if (!pty->isOpen())
        return false;
    pty_ = std::move(pty);
    {
        std::lock_guard lock(mutex_);
        slavePath_ = pty_->slavePath();
    }
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    return true;
}

void EmulatorServer::stop()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    {
        std::lock_guard lock(mutex_);
        slavePath_.clear();
    }
    pty_.reset();
}

QString EmulatorServer::slavePath() const
{
    std::lock_guard lock(mutex_);
    return slavePath_;
}

void EmulatorServer::setCardPresent(bool present)
{
    std::lock_guard lock(mutex_);
    options_.cardPresent = present;
}

bool EmulatorServer::cardPresent() const
{
    std::lock_guard lock(mutex_);
    return options_.cardPresent;
}

void EmulatorServer::putCard(const Card &card)
{
    std::lock_guard lock(mutex_);
    options_.card = card;
    options_.cardPresent = true;
}

Card EmulatorServer::card() const
{
    std::lock_guard lock(mutex_);
    return options_.card;
}

QByteArray EmulatorServer::block(int block) const
{
    std::lock_guard lock(mutex_);
    return options_.card.block(block);
}

void EmulatorServer::setFaults(const ReplyFaults &faults)
{
    std::lock_guard lock(mutex_);
    options_.faults = faults;
}

ReplyFaults EmulatorServer::faults() const
{
    std::lock_guard lock(mutex_);
    return options_.faults;
}

void EmulatorServer::serve(std::stop_token stop)
{
    RequestCollector collector;
    while (!stop.stop_requested()) {
        // A read returns as soon as bytes arrive, and looks for a stop
        // request between two slices.
        const QByteArray bytes = pty_->read(NextSliceMs());
        for (const RequestCollector::Request &request : collector.take(bytes, std::chrono::steady_clock::now())) {
            if (stop.stop_requested())
                return;
            answer(request, stop);
        }
    }
}

void EmulatorServer::answer(const RequestCollector::Request &request, const std::stop_token &stop)
{
    const QByteArray &frame = request.frame;
    int baud = 0;
    {
        std::lock_guard lock(mutex_);
        baud = options_.baud;
    }
    // The reader takes a request up once its last byte is through, counted
    // from the first byte at the line's speed.
    const SteadyTime complete = request.firstByteAt + TimeOnLine(baud, frame.size());
    if (std::chrono::steady_clock::now() < complete && !sleepUntil(complete, stop))
        return;
    const SteadyTime received = std::chrono::steady_clock::now();
    const auto body = RequestBody(frame);
    if (!body) {
        log(QStringLiteral("in"), frame, QStringLiteral("checksum wrong, not answered"));
        return;
    }
    ReplyFaults faults;
    ModuleHandled outcome;
    int cardTimeMs = 0;
    std::optional<Card> changed;
    {
        std::lock_guard lock(mutex_);
        faults = options_.faults;
        if (!faults.noReply) {
            const QByteArray before = options_.card.image();
            outcome = module_.handle(*body, options_.identity, options_.cardPresent ? &options_.card : nullptr);
            cardTimeMs = module_.cardTimeMs(outcome.handled.reply);
            if (options_.card.image() != before)
                changed = options_.card;
        }
    }
    if (faults.noReply) {
        log(QStringLiteral("in"), frame, QStringLiteral("not answered"));
        return;
    }
    log(QStringLiteral("in"), frame, outcome.fault);
    if (!outcome.handled.warning.isEmpty())
        qWarning().noquote() << outcome.handled.warning;
    // The function is set once before start and never changed.
    if (changed && options_.cardChanged)
        options_.cardChanged(*changed);
    const QByteArray bytes = ReplyBytes(frame, outcome.handled.reply, faults);
    const LineOutput output{
        [&](const QByteArray &chunk) { return pty_->write(chunk, stop); },
        [] { return std::chrono::steady_clock::now(); },
        [&](SteadyTime due) { return sleepUntil(due, stop); },
    };
    // Logged once sent, so the time shows when the reply left. A reply that a
    // stop cuts short is simply lost, as on a line switched off.
    const bool sent = WritePaced(bytes, LinePacing{baud, faults.delayMs + cardTimeMs, faults.gapMs}, received, output);
    log(QStringLiteral("out"), bytes, sent ? QString() : QStringLiteral("cut short"));
}

void EmulatorServer::log(const QString &direction, const QByteArray &bytes, const QString &note) const
{
    // The log function is set once before start and never changed.
    if (options_.frameLog)
        options_.frameLog(FrameLogLine(QTime::currentTime(), direction, bytes, note));
}

} // namespace kavrel::sim
