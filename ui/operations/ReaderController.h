#pragma once

#include "config/Settings.h"
#include "link/DeviceAccess.h"
#include "ui/operations/OperationRequest.h"
#include "ui/operations/OperationResult.h"
#include "ui/operations/Tone.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

namespace kavrel::operations {

class LinkWorker;

// The window's reader, without widgets: it owns the link, the settings and
// the COM port the operations open, and runs one operation at a time on a
// thread of its own, so that the window keeps answering while the port opens
// and the reader is waited for. Results come back as queued signals.
class ReaderController : public QObject {
    Q_OBJECT
public:
    explicit ReaderController(Tone &tone, link::DeviceAccess devices = {}, QObject *parent = nullptr);
    ~ReaderController() override;

    // The settings file as read at start-up.
    const config::OperatorSettings &settings() const { return settings_; }
    // The port the operations open: the remembered one at start, then the one
    // Link device last tried.
    int ComPortNo() const { return ComPortNo_; }
    bool busy() const { return busy_; }

    // Starts the operation on the worker thread; it ends with finished().
    // False, and nothing starts, while another one runs. A Link takes
    // request.portNo as ComPortNo; every other operation opens ComPortNo.
    bool start(const OperationRequest &request);
    // The outcome tone, on the worker thread: toneDone() once it has sounded.
    void soundOutcome(bool success);
    // Asks the running operation to end at its next safe point: a read or an
    // open gives up at once, a write only once its reply is judged.
    void cancel();
    // Closes the port, once the worker is free.
    void closePort();

    // The COM port the link holds open, 0 when none; the device it was opened
    // as, empty when none.
    int openPortNo() const { return openPortNo_.load(); }
    QString openDevicePath() const;

signals:
    void finished(const kavrel::operations::OperationResult &result);
    void toneDone();
    // The operation threw; the window shows it as any exception of a handler.
    void failedWithException(const QString &what);

private:
    friend class LinkWorker;

    config::OperatorSettings settings_;
    int ComPortNo_ = 1;
    bool busy_ = false;
    // Set by cancel(); looked at between exchanges.
    std::atomic<bool> cancelRequested_{false};
    // Watched by the link inside an exchange; never set while a write waits.
    std::atomic<bool> abortExchange_{false};
    std::atomic<bool> writing_{false};
    std::atomic<int> openPortNo_{0};
    QThread thread_;
    LinkWorker *worker_ = nullptr;
};

} // namespace kavrel::operations
