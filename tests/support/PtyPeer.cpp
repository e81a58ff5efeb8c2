#include "tests/support/PtyPeer.h"

#include "config/Settings.h"
#include "link/Frame.h"

#include <QMutexLocker>

using kavrel::config::SetPortPathSetting;
using kavrel::link::CR;
using kavrel::link::SOH;

PtyPeer::PtyPeer()
    : thread_([this] { serve(); })
{}

PtyPeer::~PtyPeer()
{
    stopFlooding();
    stop_ = true;
    thread_.join();
}

bool PtyPeer::useAsComPort(int portNo) const
{
    return SetPortPathSetting(portNo, slavePath());
}

void PtyPeer::queue(const PeerAnswer &answer)
{
    QMutexLocker lock(&mutex_);
    answers_.append(answer);
}

void PtyPeer::stopReading()
{
    stopRequested_ = true;
    while (!readingStopped_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void PtyPeer::startFlooding(const QByteArray &chunk)
{
    QMutexLocker lock(&floodMutex_);
    floodChunk_ = chunk;
    floodStop_ = std::stop_source();
}

void PtyPeer::stopFlooding()
{
    // A round the program does not take gives up on the stop; the lock then
    // waits for the round to end.
    floodStop_.request_stop();
    QMutexLocker lock(&floodMutex_);
    floodChunk_.clear();
}

bool PtyPeer::flood()
{
    QMutexLocker lock(&floodMutex_);
    if (floodChunk_.isEmpty())
        return false;
    (void)pty_.write(floodChunk_, floodStop_.get_token());
    return true;
}

QList<QByteArray> PtyPeer::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

void PtyPeer::serve()
{
    QByteArray pending;
    while (!stop_) {
        if (flood())
            continue;
        readingStopped_ = stopRequested_.load();
        if (readingStopped_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        pending += pty_.read(5);
        const qsizetype start = pending.indexOf(SOH);
        if (start < 0) {
            pending.clear();
            continue;
        }
        const qsizetype end = pending.indexOf(CR, start);
        if (end < 0)
            continue;
        const QByteArray request = pending.mid(start, end - start + 1);
        pending.remove(0, end + 1);
        answer(request);
    }
}

void PtyPeer::answer(const QByteArray &request)
{
    PeerAnswer next;
    {
        QMutexLocker lock(&mutex_);
        requests_.append(request);
        if (answers_.isEmpty())
            return;
        next = answers_.takeFirst();
    }
    const QByteArray bytes = next.echoRequest ? request + next.bytes : next.bytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(next.delayMs));
    if (next.gapMs == 0) {
        pty_.write(bytes);
    } else {
        for (qsizetype i = 0; i < bytes.size() && !stop_; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(next.gapMs));
            pty_.write(bytes.mid(i, 1));
        }
    }
    lastWrittenNs_ = MonotonicNs();
}
