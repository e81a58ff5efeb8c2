#include "config/Settings.h"
#include "sim/EmulatorServer.h"
#include "tests/support/CliRunner.h"
#include "tests/support/KavrelNamespaces.h"
#include "tests/support/PtyPeer.h"

#include <QJsonArray>
#include <QTest>

#include <memory>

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
        const CliRun run = RunCli({"--json", "ports", "--probe", first->slavePath(), silent->slavePath(),
                                   second->slavePath(), missing});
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
        QVERIFY2(quiet.value("problem").toString().contains("No reply to S"), qPrintable(quiet.value("problem").toString()));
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

    void devicesWithoutProbeAreRefused()
    {
        QCOMPARE(RunCli({"ports", first->slavePath()}).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(CliPortsTest)
#include "tst_cli_ports.moc"
