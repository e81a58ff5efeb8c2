#include "config/Settings.h"
#include "sim/EmulatorServer.h"
#include "tests/support/CliRunner.h"
#include "tests/support/PtyPeer.h"

#include <QJsonArray>
#include <QTest>

#include <memory>

using kavrel::config::PortPathSetting;
using kavrel::config::RemovePortPathSetting;
using kavrel::config::SetPortPathSetting;
using kavrel::sim::DefaultVersion;
using kavrel::sim::EmulatorOptions;
using kavrel::sim::EmulatorServer;

namespace {

std::unique_ptr<EmulatorServer> readerSaying(const QByteArray &serialNumber)
{
    EmulatorOptions options;
    options.identity = {serialNumber, DefaultVersion};
    auto server = std::make_unique<EmulatorServer>(options);
    return server->start() ? std::move(server) : nullptr;
}

QJsonObject entryFor(const QJsonObject &document, const QString &path)
{
    for (const QJsonValue &entry : document.value("probed").toArray())
        if (entry.toObject().value("path").toString() == path)
            return entry.toObject();
    return {};
}

} // namespace

// ports --probe run as a program: two emulated readers, a device that never
// answers and one that is not there.
class CliPortsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<EmulatorServer> first;
    std::unique_ptr<EmulatorServer> second;
    std::unique_ptr<PtyPeer> silent;

private slots:
    void init()
    {
        first = readerSaying("M1000001");
        second = readerSaying("M2000002");
        silent = std::make_unique<PtyPeer>();
        QVERIFY(first && second);
    }
    void cleanup()
    {
        first.reset();
        second.reset();
        silent.reset();
        for (int n = 1; n <= 20; ++n)
            QVERIFY(RemovePortPathSetting(n));
    }

    void probeTellsReadersFromOtherDevices()
    {
        const QString missing = "/dev/kavrel-no-such-device";
        const CliRun run = RunCli(
            {"--json", "ports", "--probe", first->slavePath(), silent->slavePath(), second->slavePath(), missing});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject document = run.json();
        QCOMPARE(document.value("readers").toInt(), 2);
        QCOMPARE(document.value("probed").toArray().size(), 4);

        const QJsonObject one = entryFor(document, first->slavePath());
        QVERIFY(one.value("reader").toBool());
        QCOMPARE(one.value("serialNumber").toString(), QString("M1000001"));
        QCOMPARE(one.value("version").toString(), QString(DefaultVersion));
        QCOMPARE(entryFor(document, second->slavePath()).value("serialNumber").toString(), QString("M2000002"));

        const QJsonObject quiet = entryFor(document, silent->slavePath());
        QVERIFY(!quiet.value("reader").toBool());
        QVERIFY2(quiet.value("problem").toString().contains("No reply to S"),
                 qPrintable(quiet.value("problem").toString()));
        // The silent device got exactly one S and nothing more.
        QCOMPARE(silent->requests(), QList<QByteArray>{QByteArray::fromHex("015335320D")});

        QVERIFY(entryFor(document, missing).value("problem").toString().contains("no such device"));
    }

    void probeWithoutDevicesTriesTheMappedPorts()
    {
        QVERIFY(SetPortPathSetting(4, second->slavePath()));
        const CliRun run = RunCli({"--json", "ports", "--probe"});
        const QJsonObject entry = entryFor(run.json(), second->slavePath());
        QVERIFY2(entry.value("reader").toBool(), run.out.constData());
        QCOMPARE(entry.value("com").toArray(), QJsonArray{4});
        QCOMPARE(run.exitCode, 0);
    }

    void textNamesTheReaderAndHowToMapIt()
    {
        const CliRun run = RunCli({"ports", "--probe", first->slavePath()});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(first->slavePath().toUtf8() + ": KAVREL-M1 reader, S/N M1000001, version "));
        QVERIFY(run.out.contains("kavrel-m1-cli ports assign N PATH"));
    }

    void noReaderFoundIsAFailure()
    {
        const CliRun run = RunCli({"ports", "--probe", silent->slavePath()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.contains("no reader answered"));
    }

    // A URL is a COM port's device like a path: assigned, listed with its
    // host and port, and probed; a malformed one is refused with what is wrong.
    void urlsAreAssignedListedAndProbed()
    {
        const CliRun assigned = RunCli({"ports", "assign", "4", "RFC2217://reader-host:7001"});
        QCOMPARE(assigned.exitCode, 0);
        QCOMPARE(PortPathSetting(4), QString("rfc2217://reader-host:7001"));

        const CliRun listed = RunCli({"ports", "--json"});
        QCOMPARE(listed.exitCode, 0);
        const QJsonObject entry = listed.json().value("assigned").toArray().at(0).toObject();
        QCOMPARE(entry.value("com").toInt(), 4);
        QCOMPARE(entry.value("host").toString(), QString("reader-host"));
        QCOMPARE(entry.value("port").toInt(), 7001);
        QVERIFY2(
            RunCli({"ports"}).out.contains("COM4 = rfc2217://reader-host:7001 (reader on host reader-host, port 7001"),
            RunCli({"ports"}).out.constData());

        const CliRun probed = RunCli({"ports", "--probe", "tcp://127.0.0.1:1"});
        QCOMPARE(probed.exitCode, 1);
        QVERIFY2(probed.out.contains("tcp://127.0.0.1:1: Cannot open tcp://127.0.0.1:1: connection refused"),
                 probed.out.constData());
    }

    void malformedUrlsAreRefused_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("what");
        QTest::newRow("no port") << "tcp://reader-host"
                                 << "no port";
        QTest::newRow("port out of range") << "rfc2217://reader-host:70000"
                                           << "out of range 1-65535";
        QTest::newRow("unknown scheme") << "telnet://reader-host:23"
                                        << "unknown scheme";
        QTest::newRow("empty host") << "tcp://:7000"
                                    << "no host";
    }
    void malformedUrlsAreRefused()
    {
        QFETCH(QString, url);
        QFETCH(QString, what);
        const CliRun assigned = RunCli({"ports", "assign", "4", url});
        QCOMPARE(assigned.exitCode, 2);
        QVERIFY2(assigned.err.contains(what.toUtf8()), assigned.err.constData());
        QVERIFY(PortPathSetting(4).isEmpty());
        const CliRun used = RunCli({"info", "--port", url});
        QCOMPARE(used.exitCode, 3);
        QVERIFY2(used.err.contains(what.toUtf8()), used.err.constData());
    }

    void devicesWithoutProbeAreRefused() { QCOMPARE(RunCli({"ports", first->slavePath()}).exitCode, 2); }
};

QTEST_GUILESS_MAIN(CliPortsTest)
#include "tst_cli_ports.moc"
