#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

// ser2net run by a test as its child, serving one device on 127.0.0.1 only,
// raw and RFC 2217, from the configuration kept in tests/e2e/ser2net
// (KAVREL_SER2NET_CONFIG) with the device and two free ports filled in.
class Ser2netServer {
public:
    explicit Ser2netServer(const QString &device)
    {
        QFile pattern(QStringLiteral(KAVREL_SER2NET_CONFIG));
        if (!dir_.isValid() || !pattern.open(QIODevice::ReadOnly)) {
            error_ = QStringLiteral("cannot read %1").arg(pattern.fileName());
            return;
        }
        rawPort_ = freePort();
        rfc2217Port_ = freePort();
        QByteArray config = pattern.readAll();
        config.replace("@DEVICE@", device.toLocal8Bit())
            .replace("@RAW_PORT@", QByteArray::number(rawPort_))
            .replace("@RFC2217_PORT@", QByteArray::number(rfc2217Port_));
        QFile file(dir_.filePath(QStringLiteral("ser2net.yaml")));
        if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
            error_ = QStringLiteral("cannot write %1").arg(file.fileName());
            return;
        }
        file.close();
        start();
    }
    Ser2netServer(const Ser2netServer &) = delete;
    Ser2netServer &operator=(const Ser2netServer &) = delete;
    ~Ser2netServer() { stop(); }

    // Empty when ser2net serves, else what went wrong.
    const QString &error() const { return error_; }
    QString rawUrl() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(rawPort_); }
    QString rfc2217Url() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(rfc2217Port_); }

    // Starts it (again) on the same ports; error() says what went wrong.
    void start()
    {
        // In the foreground, without UUCP lock files, its pid file in the
        // temporary folder.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("ser2net"),
                       {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"),
                        dir_.filePath(QStringLiteral("ser2net.yaml")), QStringLiteral("-P"),
                        dir_.filePath(QStringLiteral("ser2net.pid"))});
        if (!process_.waitForStarted()) {
            error_ = QStringLiteral("ser2net did not start: %1").arg(process_.errorString());
            return;
        }
        if (!awaitAccepting(rawPort_) || !awaitAccepting(rfc2217Port_))
            error_ = QStringLiteral("ser2net does not accept on 127.0.0.1: %1")
                         .arg(QString::fromLocal8Bit(process_.readAll()));
    }

    // Stops it by its process id, as an operator's SIGTERM does.
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

private:
    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // ser2net has taken its configuration once a port takes a connection;
    // the connection is dropped again at once.
    bool awaitAccepting(quint16 port)
    {
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(500)) {
                socket.abort();
                // Let ser2net close the device before the test opens it.
                QThread::msleep(100);
                return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    QTemporaryDir dir_;
    QProcess process_;
    quint16 rawPort_ = 0;
    quint16 rfc2217Port_ = 0;
    QString error_;
};
