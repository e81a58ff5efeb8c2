#include "link/TcpConnect.h"

#include "link/WaitSlices.h"

#include <QNetworkInterface>

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavrel::link {

namespace {

OpenProblem problemOf(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return OpenProblem::ConnectionRefused;
    case ETIMEDOUT:
        return OpenProblem::ConnectTimedOut;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
        return OpenProblem::NoRoute;
    default:
        return OpenProblem::Other;
    }
}

// The address as the system takes it; its length, 0 for an address that is
// neither IPv4 nor IPv6.
socklen_t socketAddress(const QHostAddress &address, quint16 port, sockaddr_storage &storage)
{
    storage = {};
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto &v4 = reinterpret_cast<sockaddr_in &>(storage);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        v4.sin_addr.s_addr = htonl(address.toIPv4Address());
        return sizeof v4;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto &v6 = reinterpret_cast<sockaddr_in6 &>(storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6.sin6_addr, bytes.c, sizeof bytes.c);
        // A link-local address's scope: an interface's number or its name.
        bool numbered = false;
        const uint scope = address.scopeId().toUInt(&numbered);
        v6.sin6_scope_id = numbered ? scope : uint(QNetworkInterface::interfaceIndexFromName(address.scopeId()));
        return sizeof v6;
    }
    return 0;
}

TcpConnection failed(int descriptor, OpenProblem problem, const QString &why)
{
    if (descriptor >= 0)
        ::close(descriptor);
    return {-1, problem, why};
}

TcpConnection failed(int descriptor, int error)
{
    return failed(descriptor, problemOf(error), QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

TcpConnection ConnectTcp(const QHostAddress &address, quint16 port, const QDeadlineTimer &deadline,
                         const Cancellation &cancel)
{
    sockaddr_storage storage;
    const socklen_t length = socketAddress(address, port, storage);
    if (length == 0)
        return failed(-1, OpenProblem::Other, QStringLiteral("%1 is no IPv4 or IPv6 address").arg(address.toString()));
    const int descriptor = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return failed(-1, errno);
    if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&storage), length) == 0)
        return {descriptor, {}, {}};
    if (errno != EINPROGRESS)
        return failed(descriptor, errno);
    for (;;) {
        if (cancel.requested())
            return failed(descriptor, OpenProblem::Cancelled, QString::fromLatin1(cancel.reason()));
        if (deadline.hasExpired())
            return failed(descriptor, OpenProblem::ConnectTimedOut, {});
        pollfd watched{descriptor, POLLOUT, 0};
        if (::poll(&watched, 1, NextSliceMs(deadline)) <= 0)
            continue; // the slice ran out, or a signal came: look at the flag again
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return failed(descriptor, errno);
        if (error != 0)
            return failed(descriptor, error);
        return {descriptor, {}, {}};
    }
}

} // namespace kavrel::link
