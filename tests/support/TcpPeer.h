#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

// The far end of a network port: a server on 127.0.0.1 only, on its own
// thread (the port's waits block the test's), that takes one connection and
// plays a script on it. The script runs to its end before the peer goes.
class TcpPeer {
public:
    using Script = std::function<void(QTcpSocket &socket)>;

    // backlogFullMs > 0: a server too busy to take connections for that long
    // at first. Its queue is full, so the system drops a client's first SYN
    // and the connect waits for the SYN to be sent again, about a second later.
    explicit TcpPeer(Script script, int backlogFullMs = 0)
        : thread_([this, script = std::move(script), backlogFullMs] { run(script, backlogFullMs); })
    {
        port_ = portKnown_.get_future().get();
    }
    TcpPeer(const TcpPeer &) = delete;
    TcpPeer &operator=(const TcpPeer &) = delete;
    ~TcpPeer() { thread_.join(); }

    quint16 port() const { return port_; }
    QString url(const QString &scheme) const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port_); }

    // Reads until the bytes end with the marker or the time is up; what came.
    static QByteArray readUntil(QTcpSocket &socket, char marker, int timeoutMs = 5000)
    {
        QByteArray got;
        const QDeadlineTimer deadline(timeoutMs);
        while (!got.endsWith(marker) && !deadline.hasExpired()) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
                break;
            got += socket.read(1);
        }
        return got;
    }
    static void send(QTcpSocket &socket, const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.waitForBytesWritten(5000);
    }

    // A port on 127.0.0.1 that nothing listens on (it was free a moment ago).
    static quint16 ClosedPort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

private:
    void run(const Script &script, int backlogFullMs)
    {
        QTcpServer server;
        QTcpSocket filler;
        if (backlogFullMs > 0) {
            // A queue of no length is full with one connection waiting in it.
            server.setListenBacklogSize(0);
            server.listen(QHostAddress::LocalHost, 0);
            filler.connectToHost(QHostAddress::LocalHost, server.serverPort());
            filler.waitForConnected(5000);
        } else {
            server.listen(QHostAddress::LocalHost, 0);
        }
        portKnown_.set_value(server.serverPort());
        if (backlogFullMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(backlogFullMs));
            if (server.waitForNewConnection(5000))
                delete server.nextPendingConnection();
        }
        if (!server.waitForNewConnection(10000))
            return;
        QTcpSocket *socket = server.nextPendingConnection();
        script(*socket);
        delete socket;
    }

    std::promise<quint16> portKnown_;
    quint16 port_ = 0;
    std::thread thread_;
};
