#pragma once

#include <QObject>

#include <array>

class QSocketNotifier;
class QWidget;

namespace kavrel::ui {

// SIGTERM, SIGINT and SIGHUP close the window as Exit does, so a logout or
// Ctrl+C closes the port and removes its lock file. The handler only writes
// a byte to a socket pair; the window is closed from the event loop. One
// instance at a time; the signals get their default action back when it goes.
class CloseOnSignals : public QObject {
    Q_OBJECT
public:
    explicit CloseOnSignals(QWidget &window);
    ~CloseOnSignals() override;

    CloseOnSignals(const CloseOnSignals &) = delete;
    CloseOnSignals &operator=(const CloseOnSignals &) = delete;

private:
    void closeWindow();

    QWidget &window_;
    std::array<int, 2> sockets_{-1, -1};
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace kavrel::ui
