#pragma once

#include "sim/EmulatorOptions.h"
#include "sim/ModuleFaults.h"
#include "sim/RequestCollector.h"

#include <QString>

#include <memory>
#include <mutex>
#include <thread>

namespace kavrel::sim {

class Pty;

// The reader emulator serving a pseudo-terminal on a thread of its own. The
// program opens slavePath() as its serial port. start() and stop() belong to
// the thread that owns the server; every other call is safe from any thread,
// also while the server runs. A write that locks a sector is reported with
// qWarning().
class EmulatorServer {
public:
    explicit EmulatorServer(EmulatorOptions options = {});
    ~EmulatorServer();
    EmulatorServer(const EmulatorServer &) = delete;
    EmulatorServer &operator=(const EmulatorServer &) = delete;

    // Opens a new pseudo-terminal and starts answering on it; false when none
    // can be opened or the server already runs.
    bool start();
    // Stops at once, cutting short any reply in progress, and closes the
    // pseudo-terminal. The card stays as it is.
    void stop();
    // The device to open; empty while stopped.
    QString slavePath() const;

    // Puts the card in the field or takes it out.
    void setCardPresent(bool present);
    bool cardPresent() const;
    // Puts this card in the field in place of the one there was, as an
    // operator swaps cards; the next request meets the new card.
    void putCard(const Card &card);
    // The card as it stands, for saving or inspection.
    Card card() const;
    // One block as stored, keys included.
    QByteArray block(int block) const;

    // Takes effect from the next request.
    void setFaults(const ReplyFaults &faults);
    ReplyFaults faults() const;

private:
    void serve(std::stop_token stop);
    void answer(const RequestCollector::Request &request, const std::stop_token &stop);
    void log(const QString &direction, const QByteArray &bytes, const QString &note = {}) const;

    mutable std::mutex mutex_;
    EmulatorOptions options_;
    FaultyModule module_;
    QString slavePath_;
    std::unique_ptr<Pty> pty_;
    std::jthread thread_;
};

} // namespace kavrel::sim
