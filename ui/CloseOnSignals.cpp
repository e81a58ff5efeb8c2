#include "ui/CloseOnSignals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace kavrel::ui {

namespace {

Q_LOGGING_CATEGORY(lcSignals, "kavrel.signals", QtInfoMsg)

constexpr std::array ClosingSignals{SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t signalSocket = -1;

void onSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalSocket, &byte, 1);
    errno = savedErrno;
}

} // namespace

CloseOnSignals::CloseOnSignals(QWidget &window)
    : window_(window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets_.data()) != 0) {
        qCWarning(lcSignals) << "Cannot watch SIGTERM, SIGINT and SIGHUP:" << qt_error_string(errno)
                             << "- they end the program without closing the port";
        return;
    }
    signalSocket = sockets_[0];
    notifier_ = new QSocketNotifier(sockets_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CloseOnSignals::closeWindow);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNo : ClosingSignals)
        ::sigaction(signalNo, &action, nullptr);
}

CloseOnSignals::~CloseOnSignals()
{
    if (sockets_[0] < 0)
        return;
    for (const int signalNo : ClosingSignals)
        std::signal(signalNo, SIG_DFL);
    signalSocket = -1;
    delete notifier_;
    ::close(sockets_[0]);
    ::close(sockets_[1]);
}

void CloseOnSignals::closeWindow()
{
    char bytes[16];
    while (::read(sockets_[1], bytes, sizeof bytes) > 0) {}
    window_.close();
}

} // namespace kavrel::ui
