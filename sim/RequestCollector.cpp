#include "sim/RequestCollector.h"

#include "link/Frame.h"

using kavrel::link::CheckReply;
using kavrel::link::CR;
using kavrel::link::SOH;

namespace kavrel::sim {

QList<RequestCollector::Request> RequestCollector::take(const QByteArray &bytes, SteadyTime arrivedAt)
{
    QList<Request> requests;
    for (char byte : bytes) {
        if (byte == SOH) {
            frame_ = QByteArray(1, SOH);
            frameStart_ = arrivedAt;
            collecting_ = true;
            continue;
        }
        if (!collecting_)
            continue;
        frame_ += byte;
        if (byte == CR) {
            requests.append({frame_, frameStart_});
            collecting_ = false;
        } else if (frame_.size() >= MaxFrameSize) {
            collecting_ = false;
        }
        if (!collecting_)
            frame_.clear();
    }
    return requests;
}

QList<QByteArray> RequestCollector::take(const QByteArray &bytes)
{
    QList<QByteArray> frames;
    for (const Request &request : take(bytes, SteadyTime{}))
        frames.append(request.frame);
    return frames;
}

std::optional<QByteArray> RequestBody(const QByteArray &frame)
{
    if (!CheckReply(frame.constData(), int(frame.size())))
        return std::nullopt;
    return frame.mid(1, frame.size() - 4);
}

} // namespace kavrel::sim
