#include "station/ReaderOpening.h"

#include "reader/LinkOpening.h"
#include "reader/ReaderSession.h"

using kavrel::link::Cancellation;
using kavrel::link::ReaderLink;
using kavrel::link::ShortTimeoutMs;
using kavrel::reader::OpenLink;
using kavrel::reader::ReaderSession;
using kavrel::result::Check;
using kavrel::result::Failure;

namespace kavrel::station {

Check OpenReader(ReaderLink &link, const QString &device, const Cancellation &cancel)
{
    link.watchCancellation(cancel);
    if (const Check open = OpenLink(link, device); !open.ok())
        return open;
    return BringInStep(link);
}

Check BringInStep(ReaderLink &link)
{
    // A reply to a request of an earlier run (one killed while it waited) may
    // still come; S's own reply marks where this run's replies begin.
    ReaderSession session(link);
    const Check inStep = session.synchronise(ShortTimeoutMs);
    if (inStep.ok())
        return {};
    return Failure{inStep.kind(), QStringLiteral("%1: %2").arg(link.devicePath(), inStep.message())};
}

} // namespace kavrel::station
