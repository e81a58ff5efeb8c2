#pragma once

#include "link/ReaderLink.h"

#include <QString>

namespace kavrel::station {

// Whether a unit is on a fixture's reader, asked with one S on the open
// link: a unit that answers is there, silence (or anything but S's reply)
// is an empty fixture, and a port that failed is a reader gone.
struct UnitPresence {
    enum class State { Answered, Absent, PortGone, Cancelled };
    State state = State::Absent;
    QString serial; // Answered: the serial number, as the reports name the unit
    QString cause;  // PortGone: why, with the device
};

// The S waits for its reply this long, shorter than a test's exchange, so
// that an empty fixture is seen soon and the job gives way to its
// cancellation at once; a unit answers S within 100 ms.
inline constexpr unsigned UnitPollSilenceMs = 150;
inline constexpr unsigned UnitPollDeadlineMs = 500;

UnitPresence AskForUnit(link::ReaderLink &link);

} // namespace kavrel::station
