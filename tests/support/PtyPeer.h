#pragma once

#include "sim/Pty.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

inline qint64 MonotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A scripted reader on the master side of a pseudo-terminal. Each request frame
// that arrives (SOH ... CR) takes the next queued answer; with none queued the
// peer stays silent.
struct PeerAnswer {
    QByteArray bytes;         // what the peer sends: frames, noise, anything
    bool echoRequest = false; // send the request back first, as some adapters do
    int delayMs = 0;          // before the first byte
    int gapMs = 0;            // between bytes; 0 sends everything in one write
};

class PtyPeer {
public:
    PtyPeer();
    ~PtyPeer();

    QString slavePath() const { return pty_.slavePath(); }
    int masterFd() const { return pty_.masterFd(); }
    // Makes the pseudo-terminal COM port portNo in the settings file; false
    // when the file did not take it.
    [[nodiscard]] bool useAsComPort(int portNo) const;

    void queue(const PeerAnswer &answer);
    // A reader that stops taking bytes: once this returns the peer reads
    // nothing until resumeReading, so the pseudo-terminal fills up.
    void stopReading();
    void resumeReading() { stopRequested_ = false; }
    // A device that keeps talking: from now on the peer sends chunk again and
    // again, as fast as the line takes it, and reads nothing.
    void startFlooding(const QByteArray &chunk);
    // Once this returns nothing more of the flood is sent, and the peer
    // answers requests again.
    void stopFlooding();
    QList<QByteArray> requests() const;
    // Nanoseconds on the monotonic clock when the last answer's last byte was written.
    qint64 lastAnswerWrittenNs() const { return lastWrittenNs_; }

private:
    void serve();
    // Sends one round of the flood while there is one; false when there is none.
    bool flood();
    void answer(const QByteArray &request);

    kavrel::sim::Pty pty_;
    mutable QMutex mutex_;
    QList<PeerAnswer> answers_;
    QList<QByteArray> requests_;
    std::atomic<qint64> lastWrittenNs_{0};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> readingStopped_{false};
    std::atomic<bool> stop_{false};
    QMutex floodMutex_; // held while a round of the flood is written
    QByteArray floodChunk_;
    std::stop_source floodStop_;
    std::thread thread_;
};
