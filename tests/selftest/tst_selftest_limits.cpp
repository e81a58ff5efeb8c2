#include "selftest/LimitsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using kavrel::result::FailureKind;
using kavrel::result::Result;
using kavrel::selftest::Limits;
using kavrel::selftest::LoadLimits;
using kavrel::selftest::ParseLimits;
using kavrel::selftest::TestCommands;

// The limits file: every key optional, defaults for what it leaves out, and
// each fault refused with the file, the line and the reason.
class SelftestLimitsTest : public QObject {
    Q_OBJECT

private slots:
    void defaults()
    {
        const Limits limits;
        QVERIFY(limits.version.pattern().isEmpty());
        QVERIFY(limits.version.match(QStringLiteral("any version text")).hasMatch());
        QCOMPARE(limits.detectTries, 20);
        QCOMPARE(limits.detectMin, 20);
        const QMap<QString, double> replyMs{{"S", 100},   {"V", 100},   {"G", 100},   {"H60", 150},
                                            {"I60", 150}, {"N60", 300}, {"O60", 1500}};
        QCOMPARE(limits.replyMs, replyMs);
        QCOMPARE(limits.scratchBlock, 4);
        QCOMPARE(QStringList(limits.replyMs.keys()), QStringList({"G", "H60", "I60", "N60", "O60", "S", "V"}));
    }

    // Accepted files and what they set; everything else keeps its default.
    void accepted_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("tries");
        QTest::addColumn<int>("min");
        QTest::addColumn<QString>("command");
        QTest::addColumn<double>("replyMs");
        QTest::addColumn<int>("scratch");
        QTest::newRow("empty object") << QByteArray("{}") << "" << 20 << 20 << "H60" << 150.0 << 4;
        QTest::newRow("every key") << QByteArray(R"({"version": "^KAVREL-M1 V1\\.", "detect": {"tries": 20, "min": 20},
                                                   "replyMs": {"H60": 150}, "scratch": "1:0"})")
                                   << "^KAVREL-M1 V1\\." << 20 << 20 << "H60" << 150.0 << 4;
        QTest::newRow("min follows tries")
            << QByteArray(R"({"detect": {"tries": 5}})") << "" << 5 << 5 << "S" << 100.0 << 4;
        QTest::newRow("min alone") << QByteArray(R"({"detect": {"min": 15}})") << "" << 20 << 15 << "S" << 100.0 << 4;
        QTest::newRow("one try") << QByteArray(R"({"detect": {"tries": 1, "min": 1}})") << "" << 1 << 1 << "S" << 100.0
                                 << 4;
        QTest::newRow("most tries") << QByteArray(R"({"detect": {"tries": 1000, "min": 1}})") << "" << 1000 << 1 << "S"
                                    << 100.0 << 4;
        QTest::newRow("whole number written as a fraction")
            << QByteArray(R"({"detect": {"tries": 10.0}})") << "" << 10 << 10 << "S" << 100.0 << 4;
        QTest::newRow("fractional reply time")
            << QByteArray(R"({"replyMs": {"O60": 2000.5}})") << "" << 20 << 20 << "O60" << 2000.5 << 4;
        QTest::newRow("other commands keep theirs")
            << QByteArray(R"({"replyMs": {"O60": 2000}})") << "" << 20 << 20 << "N60" << 300.0 << 4;
        QTest::newRow("scratch in a large sector")
            << QByteArray(R"({"scratch": "32:14"})") << "" << 20 << 20 << "S" << 100.0 << 142;
        QTest::newRow("scratch as a number") << QByteArray(R"({"scratch": 8})") << "" << 20 << 20 << "S" << 100.0 << 8;
        QTest::newRow("scratch as absolute text")
            << QByteArray(R"({"scratch": "9"})") << "" << 20 << 20 << "S" << 100.0 << 9;
    }
    void accepted()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, version);
        QFETCH(int, tries);
        QFETCH(int, min);
        QFETCH(QString, command);
        QFETCH(double, replyMs);
        QFETCH(int, scratch);
        const Result<Limits> limits = ParseLimits(json, QStringLiteral("limits.json"));
        QVERIFY2(limits.ok(), qPrintable(limits.message()));
        QCOMPARE(limits.value().version.pattern(), version);
        QCOMPARE(limits.value().detectTries, tries);
        QCOMPARE(limits.value().detectMin, min);
        QCOMPARE(limits.value().replyMs.value(command), replyMs);
        QCOMPARE(limits.value().replyMs.size(), TestCommands().size());
        QCOMPARE(limits.value().scratchBlock, scratch);
    }

    void versionPatternIsUsed()
    {
        const Result<Limits> limits = ParseLimits(R"({"version": "^KAVREL-M1 V1\\."})", QStringLiteral("limits.json"));
        QVERIFY2(limits.ok(), qPrintable(limits.message()));
        QVERIFY(limits.value().version.match(QStringLiteral("KAVREL-M1 V1.07")).hasMatch());
        QVERIFY(!limits.value().version.match(QStringLiteral("KAVREL-M1 V2.00")).hasMatch());
        QVERIFY(!limits.value().version.match(QStringLiteral("KAVREL-M1 V1x07")).hasMatch());
    }

    // Each refusal names the file, the line where the fault stands and why.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << QByteArray("{\n  \"detect\": \n}")
                                  << "limits.json:3: not valid JSON: object is missing after a comma";
        QTest::newRow("empty file") << QByteArray("") << "limits.json:1: not valid JSON: illegal value";
        QTest::newRow("a list") << QByteArray("[20]")
                                << "limits.json:1: the limits are a JSON object, e.g. {\"detect\": {\"tries\": 20}}";
        QTest::newRow("unknown key")
            << QByteArray("{\n  \"version\": \"V1\",\n  \"tires\": 20\n}")
            << "limits.json:3: unknown key \"tires\"; the limits are version, detect (tries, min), "
               "replyMs and scratch";
        QTest::newRow("unknown key in detect")
            << QByteArray("{\n  \"detect\": {\n    \"max\": 20\n  }\n}")
            << "limits.json:3: unknown key \"detect.max\"; the limits are version, detect "
               "(tries, min), replyMs and scratch";
        QTest::newRow("unknown keys at both levels")
            << QByteArray("{\n  \"zeta\": 1,\n  \"detect\": {\"tries\": 5, \"mn\": 5},\n  \"alpha\": 2\n}")
            << "limits.json:2: unknown keys \"zeta\" (line 2), \"detect.mn\" (line 3), \"alpha\" (line 4); the limits "
               "are "
               "version, detect (tries, min), replyMs and scratch";
        QTest::newRow("key twice") << QByteArray("{\n  \"scratch\": \"1:0\",\n  \"scratch\": \"2:0\"\n}")
                                   << "limits.json:3: \"scratch\" appears twice (first on line 2)";
        QTest::newRow("key twice in detect")
            << QByteArray("{\"detect\": {\"tries\": 5,\n \"tries\": 6}}")
            << "limits.json:2: \"tries\" appears twice in \"detect\" (first on line 1)";
        QTest::newRow("version a number") << QByteArray("{\"version\": 1.2}")
                                          << "limits.json:1: version is 1.2, not a text: the regular expression the "
                                             "version must match";
        QTest::newRow("version that does not compile")
            << QByteArray("{\n\"version\": \"^KAVREL-M1 (V1\"}")
            << "limits.json:2: version \"^KAVREL-M1 (V1\" is not a regular expression: missing closing parenthesis at "
               "character 15";
        QTest::newRow("detect a number") << QByteArray("{\"detect\": 20}")
                                         << "limits.json:1: detect is 20, not an object with \"tries\" and \"min\"";
        QTest::newRow("tries as text") << QByteArray("{\"detect\": {\"tries\": \"20\"}}")
                                       << "limits.json:1: detect.tries is \"20\", not a whole number";
        QTest::newRow("tries a fraction")
            << QByteArray("{\"detect\": {\"tries\": 2.5}}") << "limits.json:1: detect.tries is 2.5, not a whole number";
        QTest::newRow("tries too large for a number") << QByteArray("{\"detect\": {\"tries\": 1e20}}")
                                                      << "limits.json:1: detect.tries is 1e+20, not a whole number";
        QTest::newRow("no tries") << QByteArray("{\"detect\": {\n\"tries\": 0}}")
                                  << "limits.json:2: detect.tries is 0; the test tries 1 to 1000 times";
        QTest::newRow("too many tries") << QByteArray("{\"detect\": {\"tries\": 1001}}")
                                        << "limits.json:1: detect.tries is 1001; the test tries 1 to 1000 times";
        QTest::newRow("min null") << QByteArray("{\"detect\": {\"min\": null}}")
                                  << "limits.json:1: detect.min is null, not a whole number";
        QTest::newRow("min 0") << QByteArray("{\"detect\": {\"min\": 0}}")
                               << "limits.json:1: detect.min is 0; it lies within 1 and detect.tries (20)";
        QTest::newRow("min above default tries")
            << QByteArray("{\"detect\": {\"min\": 21}}")
            << "limits.json:1: detect.min is 21; it lies within 1 and detect.tries (20)";
        QTest::newRow("min above tries") << QByteArray("{\"detect\": {\"tries\": 5,\n\"min\": 6}}")
                                         << "limits.json:2: detect.min is 6; it lies within 1 and detect.tries (5)";
        QTest::newRow("replyMs a number")
            << QByteArray("{\"replyMs\": 150}")
            << "limits.json:1: replyMs is 150, not an object of commands and milliseconds, "
               "e.g. {\"H60\": 150}";
        QTest::newRow("replyMs of an unknown command") << QByteArray("{\"replyMs\": {\n\"H60\": 150,\n\"X60\": 150}}")
                                                       << "limits.json:3: replyMs names \"X60\", a command the test "
                                                          "does not send; it sends S, V, G, H60, I60, N60, O60";
        QTest::newRow("replyMs in lower case") << QByteArray("{\"replyMs\": {\"h60\": 150}}")
                                               << "limits.json:1: replyMs names \"h60\", a command the test does not "
                                                  "send; it sends S, V, G, H60, I60, N60, O60";
        QTest::newRow("replyMs zero") << QByteArray("{\"replyMs\": {\"G\": 0}}")
                                      << "limits.json:1: replyMs.G is 0, not a positive number of milliseconds";
        QTest::newRow("replyMs negative")
            << QByteArray("{\"replyMs\": {\"N60\": -300}}")
            << "limits.json:1: replyMs.N60 is -300, not a positive number of milliseconds";
        QTest::newRow("replyMs as text")
            << QByteArray("{\"replyMs\": {\"O60\": \"1500\"}}")
            << "limits.json:1: replyMs.O60 is \"1500\", not a positive number of milliseconds";
        QTest::newRow("scratch block 0")
            << QByteArray("{\"scratch\": \"0:0\"}")
            << "limits.json:1: scratch is block 0, which holds the card's UID and is never "
               "written; name a data block, e.g. \"1:0\"";
        QTest::newRow("scratch block 0 as a number")
            << QByteArray("{\"scratch\": 0}")
            << "limits.json:1: scratch is block 0, which holds the card's UID and "
               "is never written; name a data block, e.g. \"1:0\"";
        QTest::newRow("scratch a trailer")
            << QByteArray("{\n\"scratch\": \"1:3\"}")
            << "limits.json:2: scratch is block 7 (1:3), sector 1's trailer, which holds "
               "its keys; name a data block, e.g. \"1:0\"";
        QTest::newRow("scratch the last trailer")
            << QByteArray("{\"scratch\": 255}")
            << "limits.json:1: scratch is block 255 (39:15), sector 39's trailer, "
               "which holds its keys; name a data block, e.g. \"1:0\"";
        QTest::newRow("scratch beyond the card") << QByteArray("{\"scratch\": 256}")
                                                 << "limits.json:1: scratch: block \"256\" is not a number 0-255 or "
                                                    "SECTOR:BLOCK";
        QTest::newRow("scratch beyond its sector")
            << QByteArray("{\"scratch\": \"1:4\"}") << "limits.json:1: scratch: sector 1 has blocks 0-3, not \"4\"";
        QTest::newRow("scratch true") << QByteArray(
            "{\"scratch\": true}") << "limits.json:1: scratch is true, not a block: \"SECTOR:BLOCK\" or a block number";
        QTest::newRow("scratch a fraction")
            << QByteArray("{\"scratch\": 4.5}")
            << "limits.json:1: scratch is 4.5, not a block: \"SECTOR:BLOCK\" or a block "
               "number";
    }
    void refused()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        const Result<Limits> limits = ParseLimits(json, QStringLiteral("limits.json"));
        QVERIFY(!limits.ok());
        QCOMPARE(limits.message(), message);
        QCOMPARE(limits.kind(), FailureKind::Input);
    }

    void loadedFromAFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("station.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\n  \"detect\": {\"tries\": 10, \"min\": 9}\n}\n");
        file.close();
        const Result<Limits> limits = LoadLimits(path);
        QVERIFY2(limits.ok(), qPrintable(limits.message()));
        QCOMPARE(limits.value().detectTries, 10);
        QCOMPARE(limits.value().detectMin, 9);

        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\n  \"detect\": {\"tries\": 10, \"min\": 11}\n}\n");
        file.close();
        QCOMPARE(LoadLimits(path).message(), path + ":2: detect.min is 11; it lies within 1 and detect.tries (10)");
    }

    void filesThatCannotBeRead()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Result<Limits> missing = LoadLimits(dir.filePath("none.json"));
        QCOMPARE(missing.kind(), FailureKind::File);
        QCOMPARE(missing.message(), dir.filePath("none.json") + ": cannot be read: No such file or directory");
        const Result<Limits> folder = LoadLimits(dir.path());
        QCOMPARE(folder.kind(), FailureKind::File);
        QCOMPARE(folder.message(),
                 dir.path() + ": is a folder, not a regular file, and is not read; name a regular file");
    }
};

QTEST_APPLESS_MAIN(SelftestLimitsTest)
#include "tst_selftest_limits.moc"
