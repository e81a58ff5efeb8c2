#include "link/HostLookup.h"

#include "link/WaitSlices.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>

namespace kavrel::link {

namespace {

// Shared by the waiting thread and the resolver's thread, which may outlive
// the wait.
struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool ready = false;
    int error = 0;
    QList<QHostAddress> addresses;
};

// Only the C library runs on the resolver's thread: it may still be at work
// when the program ends.
void resolve(const QByteArray &host, const std::shared_ptr<Answer> &answer)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int error = ::getaddrinfo(host.constData(), nullptr, &hints, &found);
    QList<QHostAddress> addresses;
    for (const addrinfo *entry = found; entry; entry = entry->ai_next)
        addresses.append(QHostAddress(entry->ai_addr));
    if (found)
        ::freeaddrinfo(found);
    const std::lock_guard lock(answer->mutex);
    answer->error = error;
    answer->addresses = addresses;
    answer->ready = true;
    answer->done.notify_all();
}

} // namespace

HostAddresses LookUpHost(const QString &host, const QDeadlineTimer &deadline, const Cancellation &cancel)
{
    if (const QHostAddress address(host); !address.isNull())
        return {HostAddresses::Outcome::Found, {address}, {}};
    auto answer = std::make_shared<Answer>();
    std::thread(resolve, host.toUtf8(), answer).detach();
    std::unique_lock lock(answer->mutex);
    while (!answer->ready) {
        if (cancel.requested())
            return {HostAddresses::Outcome::Cancelled, {}, {}};
        if (deadline.hasExpired())
            return {HostAddresses::Outcome::TimedOut, {}, {}};
        answer->done.wait_for(lock, std::chrono::milliseconds(NextSliceMs(deadline)));
    }
    if (answer->error != 0 || answer->addresses.isEmpty())
        return {HostAddresses::Outcome::NotFound, {}, QString::fromLocal8Bit(::gai_strerror(answer->error))};
    return {HostAddresses::Outcome::Found, answer->addresses, {}};
}

} // namespace kavrel::link
