#pragma once

#include "link/Cancellation.h"
#include "link/OpenFailure.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QString>

namespace kavrel::link {

// A TCP connection made, as the system's socket descriptor, or why not.
struct TcpConnection {
    int descriptor = -1;                      // connected, non-blocking; the caller owns it
    OpenProblem problem = OpenProblem::Other; // meaningful only without a descriptor
    QString why;                              // the system's words for it
};

// Connects to the address by the system's non-blocking connect, waiting in
// slices of a few milliseconds, so that the wait lasts up to the deadline and
// ends at once when cancel is requested. QAbstractSocket::waitForConnected
// cannot be used in slices: it gives the attempt up when its time-out runs
// out. The cause of a failure is the system's: refused, no route, timed out.
TcpConnection ConnectTcp(const QHostAddress &address, quint16 port, const QDeadlineTimer &deadline,
                         const Cancellation &cancel);

} // namespace kavrel::link
