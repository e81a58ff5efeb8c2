#pragma once

#include "link/Cancellation.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QString>

namespace kavrel::link {

// A host name's addresses, or why there are none.
struct HostAddresses {
    enum class Outcome { Found, NotFound, TimedOut, Cancelled };
    Outcome outcome = Outcome::NotFound;
    QList<QHostAddress> addresses;
    QString problem; // the resolver's words when not found
};

// Resolves host (an address is taken as it is) by the system's resolver on a
// thread of its own, so that the wait ends at the deadline or when cancel is
// requested, whatever the resolver does; a resolver still at work then
// finishes on its own and its answer is dropped.
HostAddresses LookUpHost(const QString &host, const QDeadlineTimer &deadline, const Cancellation &cancel);

} // namespace kavrel::link
