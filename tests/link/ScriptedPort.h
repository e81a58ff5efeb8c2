#pragma once

#include "link/ReaderPort.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <memory>

// A fake line on a fake millisecond clock. Bytes arrive at scripted times; an
// empty read moves the clock on by one millisecond, as a real read does.
struct FakeLine {
    std::uint32_t now = 0;
    QList<QByteArray> writes;
    int purges = 0;
    int outputPurges = 0;
    bool takesWrites = true; // false: a device that has stopped reading
    int emptyReads = 0;
    bool closed = false;
    QList<std::pair<std::uint32_t, char>> arrivals; // in time order

    // bytes arriving together at time at; the purge drops what came before "now"
    void arrive(std::uint32_t at, const QByteArray &bytes)
    {
        for (char b : bytes)
            arrivals.append({at, b});
    }
    // bytes arriving gapMs apart, the first at time at
    void trickle(std::uint32_t at, const QByteArray &bytes, std::uint32_t gapMs)
    {
        for (char b : bytes) {
            arrivals.append({at, b});
            at += gapMs;
        }
    }
    QByteArray written() const { return writes.join(); }
};

class ScriptedPort final : public kavrel::link::ReaderPort {
public:
    explicit ScriptedPort(FakeLine &line)
        : line_(line)
    {}
    ~ScriptedPort() override { line_.closed = true; }

    void purgeInput() override
    {
        ++line_.purges;
        while (!line_.arrivals.isEmpty() && line_.arrivals.first().first < line_.now)
            line_.arrivals.removeFirst();
    }
    void purgeOutput() override { ++line_.outputPurges; }
    bool write(const char *bytes, int count) override
    {
        if (!line_.takesWrites)
            return false;
        line_.writes.append(QByteArray(bytes, count));
        return true;
    }
    // Everything due by now, at most a chunk; an empty read moves the clock on.
    kavrel::link::LineChunk read() override
    {
        QByteArray data;
        while (!line_.arrivals.isEmpty() && line_.arrivals.first().first <= line_.now && data.size() < ChunkBytes)
            data += line_.arrivals.takeFirst().second;
        if (!data.isEmpty())
            return {data, data.size()};
        ++line_.now;
        ++line_.emptyReads;
        return {};
    }

private:
    FakeLine &line_;
};
