#include "sim/app/ProgramOptions.h"

#include <QTest>

using kavrel::sim::Card;
using kavrel::sim::DefaultSerialNumber;
using kavrel::sim::DefaultUid;
using kavrel::sim::DefaultVersion;
using kavrel::sim::ModuleFaults;
using kavrel::sim::ParseCommandLine;
using kavrel::sim::ParsedCommandLine;
using kavrel::sim::ProgramOptions;
using kavrel::sim::ReplyFaults;

namespace {

ParsedCommandLine parse(QStringList arguments)
{
    // ParseCommandLine() takes the list as a program receives it, name first. Without this the
    // first real argument would stand in the name's place.
    arguments.prepend(QStringLiteral("kavrel-m1-sim"));
    return ParseCommandLine(arguments);
}

} // namespace

class SimOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void defaults()
    {
        const ParsedCommandLine parsed = parse({});
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        QVERIFY(!parsed.showHelp);
        const ProgramOptions &o = parsed.options;
        QCOMPARE(o.emulator.identity.serialNumber, QByteArray(DefaultSerialNumber));
        QCOMPARE(o.emulator.identity.version, QByteArray(DefaultVersion));
        QCOMPARE(o.emulator.card.image(), Card(DefaultUid).image());
        QVERIFY(o.emulator.cardPresent);
        QCOMPARE(o.emulator.baud, 0);
        QCOMPARE(o.emulator.faults, ReplyFaults{});
        QCOMPARE(o.emulator.module, ModuleFaults{});
        QCOMPARE(o.comPort, 0);
        QVERIFY(o.linkPath.isEmpty() && o.cardFile.isEmpty() && o.saveFile.isEmpty());
        QVERIFY(!o.uid);
        QVERIFY(!o.log);
    }

    void everyOption()
    {
        const ParsedCommandLine parsed = parse({"--com",
                                                "7",
                                                "--link",
                                                "/tmp/reader",
                                                "--uid",
                                                "cafe0102",
                                                "--serial",
                                                "AB-12345",
                                                "--version-text",
                                                "Reader v2.00 sim",
                                                "--save",
                                                "out.img",
                                                "--no-card",
                                                "--baud",
                                                "115200",
                                                "--delay",
                                                "250",
                                                "--gap",
                                                "3",
                                                "--echo",
                                                "--noise",
                                                "5",
                                                "--bad-checksum",
                                                "--no-reply",
                                                "--status",
                                                "7F",
                                                "--log",
                                                "--flaky-field",
                                                "30",
                                                "--seed",
                                                "4294967295",
                                                "--card-time",
                                                "120",
                                                "--drop-write",
                                                "4",
                                                "--drop-write",
                                                "255"});
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        const ProgramOptions &o = parsed.options;
        QCOMPARE(o.comPort, 7);
        QCOMPARE(o.linkPath, QStringLiteral("/tmp/reader"));
        QCOMPARE(o.emulator.card.uid(), QByteArray::fromHex("CAFE0102"));
        QCOMPARE(o.uid, std::optional(QByteArray::fromHex("CAFE0102")));
        QCOMPARE(o.emulator.identity.serialNumber, QByteArray("AB-12345"));
        QCOMPARE(o.emulator.identity.version, QByteArray("Reader v2.00 sim"));
        QCOMPARE(o.saveFile, QStringLiteral("out.img"));
        QVERIFY(!o.emulator.cardPresent);
        QCOMPARE(o.emulator.baud, 115200);
        const ReplyFaults expected{250, 3, true, 5, true, true, "7F"};
        QCOMPARE(o.emulator.faults, expected);
        QCOMPARE(o.emulator.module.flakyFieldPercent, 30);
        QCOMPARE(o.emulator.module.seed, std::optional<quint32>(4294967295U));
        QCOMPARE(o.emulator.module.cardTimeMs, 120);
        QCOMPARE(o.emulator.module.droppedWriteBlocks, QList<int>({4, 255}));
        QVERIFY(o.log);
    }

    // --uid goes with a card file too, for one without block 0; the file
    // decides when it has been read.
    void cardFile()
    {
        const ParsedCommandLine parsed = parse({"--card", "in.mct", "--save", "in.mct", "--uid", "CAFE0102"});
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        QCOMPARE(parsed.options.cardFile, QStringLiteral("in.mct"));
        QCOMPARE(parsed.options.saveFile, QStringLiteral("in.mct"));
        QCOMPARE(parsed.options.uid, std::optional(QByteArray::fromHex("CAFE0102")));
    }

    // The COM port names where ser2net serves the emulator, as written.
    void servedAtNamesTheComPortsUrl()
    {
        const ParsedCommandLine parsed
            = ParseCommandLine({"kavrel-m1-sim", "--com", "3", "--served-at", "RFC2217://127.0.0.1:7001"});
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        QCOMPARE(parsed.options.comPort, 3);
        QCOMPARE(parsed.options.comUrl, QString("rfc2217://127.0.0.1:7001"));
    }

    void errors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("unknown option") << QStringList{"--fast"} << "fast";
        QTest::newRow("missing value") << QStringList{"--com"} << "com";
        QTest::newRow("stray argument") << QStringList{"reader"} << "reader";
        QTest::newRow("COM 0") << QStringList{"--com", "0"} << "--com";
        QTest::newRow("COM 21") << QStringList{"--com", "21"} << "--com";
        QTest::newRow("COM not a number") << QStringList{"--com", "x"} << "--com";
        QTest::newRow("short UID") << QStringList{"--uid", "CAFE01"} << "--uid";
        QTest::newRow("non-hex UID") << QStringList{"--uid", "CAFE010G"} << "--uid";
        QTest::newRow("serial of 7") << QStringList{"--serial", "1234567"} << "--serial";
        QTest::newRow("serial of 9") << QStringList{"--serial", "123456789"} << "--serial";
        QTest::newRow("serial with a control byte") << QStringList{"--serial", "1234567\r"} << "--serial";
        QTest::newRow("version of 15") << QStringList{"--version-text", "123456789012345"} << "--version-text";
        QTest::newRow("baud 0") << QStringList{"--baud", "0"} << "--baud";
        QTest::newRow("negative delay") << QStringList{"--delay", "-1"} << "--delay";
        QTest::newRow("gap too long") << QStringList{"--gap", "60001"} << "--gap";
        QTest::newRow("noise too long") << QStringList{"--noise", "1001"} << "--noise";
        QTest::newRow("status of 1") << QStringList{"--status", "7"} << "--status";
        QTest::newRow("status of 3") << QStringList{"--status", "700"} << "--status";
        QTest::newRow("flaky field over 100")
            << QStringList{"--flaky-field", "101"} << "--flaky-field takes a whole number from 0 to 100";
        QTest::newRow("negative flaky field") << QStringList{"--flaky-field", "-1"} << "--flaky-field";
        QTest::newRow("flaky field not a number") << QStringList{"--flaky-field", "half"} << "--flaky-field";
        QTest::newRow("seed past 32 bits")
            << QStringList{"--seed", "4294967296"} << "--seed takes a whole number from 0 to 4294967295";
        QTest::newRow("negative seed") << QStringList{"--seed", "-1"} << "--seed";
        QTest::newRow("card time too long")
            << QStringList{"--card-time", "60001"} << "--card-time takes a whole number from 0 to 60000";
        QTest::newRow("block 256") << QStringList{"--drop-write", "4", "--drop-write", "256"}
                                   << "--drop-write takes a whole number from 0 to 255";
        QTest::newRow("block not a number") << QStringList{"--drop-write", "x4"} << "--drop-write";
        QTest::newRow("empty link") << QStringList{"--link", ""} << "--link";
        QTest::newRow("served-at without --com") << QStringList{"--served-at", "tcp://127.0.0.1:7000"} << "needs --com";
        QTest::newRow("served-at without port")
            << QStringList{"--com", "3", "--served-at", "tcp://127.0.0.1"} << "no port";
        QTest::newRow("served-at unknown scheme")
            << QStringList{"--com", "3", "--served-at", "udp://h:1"} << "unknown scheme";
    }
    void errors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, mentions);
        const ParsedCommandLine parsed = parse(arguments);
        QVERIFY(!parsed.error.isEmpty());
        QVERIFY2(parsed.error.contains(mentions), qPrintable(parsed.error));
    }

    void helpListsEveryOption()
    {
        const ParsedCommandLine parsed = parse({"--help"});
        QVERIFY(parsed.showHelp);
        for (const char *option :
             {"--help",        "--com",   "--link",         "--uid",       "--serial", "--version-text",
              "--card",        "--save",  "--no-card",      "--baud",      "--delay",  "--gap",
              "--echo",        "--noise", "--bad-checksum", "--no-reply",  "--status", "--log",
              "--flaky-field", "--seed",  "--card-time",    "--drop-write"})
            QVERIFY2(parsed.helpText.contains(QLatin1String(option)), option);
    }
};

// This main function sets up a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(SimOptionsTest)
#include "tst_sim_options.moc"
