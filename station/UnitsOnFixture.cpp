#include "station/UnitsOnFixture.h"

#include "link/WaitSlices.h"
#include "reader/LinkOpening.h"
#include "station/UnitPresence.h"

#include <chrono>

using kavrel::link::Cancellation;
using kavrel::link::Pause;
using kavrel::link::ReaderLink;
using kavrel::reader::OpenLink;
using kavrel::result::Check;
using kavrel::selftest::InterruptedUnit;

namespace kavrel::station {

namespace {

using State = UnitPresence::State;

// Often enough that a unit is taken at once, seldom enough that the line is
// mostly free; a port that is gone is tried again less often.
constexpr std::chrono::milliseconds PollPause{250};
constexpr std::chrono::milliseconds ReopenPause{1000};

class Fixture {
public:
    Fixture(const QString &device, const Cancellation &cancel, FixtureObserver &observer)
        : device_(device)
        , cancel_(cancel)
        , observer_(observer)
    {
        link_.watchCancellation(cancel);
    }

    ReaderLink &link() { return link_; }

    // The port open; false while it does not open (said once for each cause) or when cancelled.
    bool open()
    {
        if (link_.isOpen())
            return true;
        const Check opened = OpenLink(link_, device_);
        if (opened.ok()) {
            gone_.clear();
            return true;
        }
        if (!cancel_.interrupted())
            gone(opened.message());
        Pause(cancel_, ReopenPause);
        return false;
    }

    // What the fixture answers to S now; a port that failed is closed, to be opened again.
    UnitPresence ask()
    {
        UnitPresence presence = AskForUnit(link_);
        if (presence.state == State::PortGone) {
            link_.close();
            gone(presence.cause);
        }
        return presence;
    }

    // The serial number of the unit that answers next; none when the port went or the job was cancelled.
    std::optional<QString> awaitUnit()
    {
        for (;;) {
            const UnitPresence presence = ask();
            if (presence.state == State::Answered)
                return presence.serial;
            if (presence.state != State::Absent)
                return std::nullopt;
            Pause(cancel_, PollPause);
            if (cancel_.interrupted())
                return std::nullopt;
        }
    }

    // Until the unit goes: no answer, the port gone, or another unit in its place.
    void awaitLeaving(const QString &serial)
    {
        for (;;) {
            const UnitPresence presence = ask();
            if (presence.state != State::Answered || presence.serial != serial)
                return;
            Pause(cancel_, PollPause);
            if (cancel_.interrupted())
                return;
        }
    }

private:
    void gone(const QString &cause)
    {
        if (cause == gone_)
            return;
        gone_ = cause;
        observer_.readerGone(cause);
    }

    QString device_;
    const Cancellation &cancel_;
    FixtureObserver &observer_;
    ReaderLink link_;
    QString gone_; // the cause last said
};

// Why a unit's result did not go where it was meant to; done when it did.
Check kept(const ModuleTestReport &report)
{
    for (const Check &check : {report.jsonLinesReported, report.junitReported, report.recorded})
        if (!check.ok())
            return check;
    return {};
}

} // namespace

Check RunUnitsOnFixture(const ModuleTestSetup &setup, const Cancellation &cancel, FixtureObserver &observer)
{
    Fixture fixture(setup.device, cancel, observer);
    while (!cancel.interrupted()) {
        if (!fixture.open())
            continue;
        observer.waitingForUnit();
        const std::optional<QString> serial = fixture.awaitUnit();
        if (!serial)
            continue;
        const UnitAdmission admitted = observer.unitAnswered(*serial);
        if (admitted.admission == Admission::Stop || cancel.interrupted())
            return {};
        if (admitted.admission != Admission::ToRework) {
            const ModuleTestReport report = admitted.admission == Admission::LabelDiffers
                ? FailLabelDiffers(setup, *serial, admitted.label, cancel, observer)
                : RunModuleTestOn(fixture.link(), setup, observer);
            observer.unitReported(report);
            if (std::holds_alternative<InterruptedUnit>(report.outcome))
                return {};
            if (const Check whole = kept(report); !whole.ok())
                return whole;
        }
        fixture.awaitLeaving(*serial);
    }
    return {};
}

} // namespace kavrel::station
