#pragma once

#include "sim/LineTime.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace kavrel::sim {

// Cuts the bytes from the line into request frames, each from an SOH to the
// next CR. Bytes outside a frame are dropped; an SOH inside a frame starts it
// again. A frame that grows past the longest request (255 text bytes, SOH,
// checksum and CR) is dropped whole, and nothing is collected until the next
// SOH, so no run of bytes can grow the buffer or stall the reader.
class RequestCollector {
public:
    static constexpr int MaxFrameSize = 255 + 4;

    struct Request {
        QByteArray frame;
        SteadyTime firstByteAt; // when the bytes that brought its SOH arrived
    };

    // The frames that these bytes, arrived at arrivedAt, complete, in order.
    QList<Request> take(const QByteArray &bytes, SteadyTime arrivedAt);
    // The same frames without their times.
    QList<QByteArray> take(const QByteArray &bytes);

private:
    QByteArray frame_;
    SteadyTime frameStart_;
    bool collecting_ = false;
};

// The command text of a complete request frame; none when the checksum does not
// match (the reader then stays silent).
std::optional<QByteArray> RequestBody(const QByteArray &frame);

} // namespace kavrel::sim
