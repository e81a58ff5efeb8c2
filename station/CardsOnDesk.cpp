#include "station/CardsOnDesk.h"

#include "link/WaitSlices.h"
#include "station/BatchLog.h"

#include <chrono>

using kavrel::link::Cancellation;
using kavrel::link::Pause;
using kavrel::result::Failure;
using kavrel::result::Result;

namespace kavrel::station {

namespace {

using Stop = BatchSummary::Stop;

// A port that is gone is tried again this often, as a fixture's is.
constexpr std::chrono::milliseconds ReopenPause{1000};

} // namespace

Result<DeskEnd> RunCardsOnDesk(DeskSetup &setup, const Cancellation &cancel, DeskObserver &observer)
{
    QString gone; // the cause last said
    while (!cancel.interrupted()) {
        std::unique_ptr<BatchLog> log;
        if (!setup.logPath.isEmpty()) {
            Result<std::unique_ptr<BatchLog>> begun = BatchLog::Open(setup.logPath);
            if (!begun.ok())
                return begun.failure();
            log = std::move(begun).value();
        }
        const BatchSummary summary = RunBatch(
            BatchSetup{setup.device, setup.issue, 0, false, std::move(log), setup.records}, cancel, observer);
        if (cancel.interrupted())
            break;
        if (summary.notStarted || summary.stop == Stop::ReaderLost) {
            // A reader that was open and lost is said again, whatever it said before.
            if (!summary.notStarted)
                gone.clear();
            const std::optional<Failure> &cause = summary.notStarted ? summary.notStarted : summary.cause;
            const QString why = cause ? cause->message : QStringLiteral("the reader stopped answering");
            if (why != gone)
                observer.readerGone(why);
            gone = why;
            Pause(cancel, ReopenPause);
            continue;
        }
        if (summary.stop == Stop::NoRowLeft)
            return DeskEnd::NoRowLeft;
        if (summary.cause)
            return *summary.cause;
        break;
    }
    return DeskEnd::Cancelled;
}

} // namespace kavrel::station
