#include "card/CardImage.h"
#include "card/DumpFile.h"
#include "config/StationSettings.h"
#include "records/RecordStore.h"
#include "stationapp/StationCommandLine.h"
#include "tests/station/IssuedCardFacts.h"
#include "tests/support/FileLines.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::WriteDumpFile;
using kavrel::config::SaveStationSettings;
using kavrel::config::StationMode;
using kavrel::config::StationSettings;
using kavrel::records::RecordStore;
using kavrel::records::StoreUrl;
using kavrel::stationapp::ReadStationCommandLine;
using kavrel::stationapp::StationCommandLine;

// The station program's command line, with the settings of the last start.
class TestStationCommandLine : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings("TIRAX", "KAVRELConfig").clear(); }

    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        QTest::newRow("unknown option") << QStringList{"--no-such-option"} << "Unknown option 'no-such-option'.";
        QTest::newRow("unknown job") << QStringList{"dump"}
                                     << "unexpected argument 'dump'; the job is test or issue JOB";
        QTest::newRow("issue without its job") << QStringList{"issue"} << "issue takes the job's name: issue JOB";
        QTest::newRow("test with an argument")
            << QStringList{"test", "x.json"} << "unexpected argument 'x.json'; the job is test or issue JOB";
        QTest::newRow("a test option with issue")
            << QStringList{"--scan", "issue", "job.json"} << "--scan is an option of test, not of issue";
        QTest::newRow("retests no count") << QStringList{"test", "--retests", "two"}
                                          << "--retests: 'two' is no count; --retests takes a whole number from 0";
        QTest::newRow("nine readers") << QStringList{"--reader", "1", "--reader", "2", "--reader", "3",
                                                     "--reader", "4", "--reader", "5", "--reader", "6",
                                                     "--reader", "7", "--reader", "8", "--reader", "9"}
                                      << "--reader: 9 readers given; a station runs up to 8";
        QTest::newRow("a control character in a name")
            << QStringList{"--operator", "a\x01"} << "--operator: character 2 is \\x01";
        QTest::newRow("a terminal's escape in the job's name")
            << QStringList{"issue", "bad\x1b[31mjob"} << "JOB: character 4 is \\x1B";
        QTest::newRow("a password in the store URL")
            << QStringList{"--records", "postgresql://kavrel:secret@db.example/kavrel"} << "--records: ";
    }

    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        const StationCommandLine line = ReadStationCommandLine(QStringList{"kavrel-m1-station"} + arguments);
        QCOMPARE(line.request, StationCommandLine::Request::Refuse);
        QVERIFY2(line.text.startsWith("kavrel-m1-station: " + problem), qPrintable(line.text));
        QVERIFY(line.text.endsWith("Try 'kavrel-m1-station --help' for more information.\n"));
        QVERIFY(!line.text.contains("secret"));
        // An option it does not know may be Qt's, which only the application object takes out.
        QCOMPARE(line.answersAlone(), !problem.startsWith("Unknown option"));
    }

    void testJob()
    {
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        QVERIFY(WriteDumpFile("ref.json", *CardImage::FromBytes(QByteArray(4096, '\x5A')), DumpFormat::Json).ok());
        QVERIFY(WriteFileBytes("limits.json", R"({"detect": {"tries": 10, "min": 9}})"));
        const StationCommandLine line = ReadStationCommandLine({"kavrel-m1-station",
                                                                "--reader",
                                                                "/dev/ttyUSB0",
                                                                "--reader",
                                                                "rfc2217://fixture-2:4001",
                                                                "test",
                                                                "--reference",
                                                                "ref.json",
                                                                "--limits",
                                                                "limits.json",
                                                                "--report",
                                                                "units.jsonl",
                                                                "--junit",
                                                                "units.xml",
                                                                "--scan",
                                                                "--retests",
                                                                "3",
                                                                "--station",
                                                                "bench-3",
                                                                "--operator",
                                                                "ana",
                                                                "--records",
                                                                "none",
                                                                "--line"});
        QCOMPARE(line.request, StationCommandLine::Request::OpenWindow);
        QVERIFY(line.readersGiven);
        const auto &options = line.options;
        QCOMPARE(options.readers.size(), 2);
        QCOMPARE(options.readers[1].device, "rfc2217://fixture-2:4001");
        QCOMPARE(options.mode, StationMode::Test);
        QCOMPARE(options.plan.referenceFile, "ref.json");
        QCOMPARE(options.plan.referenceUid(), "5A5A5A5A");
        QCOMPARE(options.plan.limits.detectMin, 9);
        QCOMPARE(options.jsonLinesReport, "units.jsonl");
        QCOMPARE(options.junitReport, "units.xml");
        QVERIFY(options.scan);
        QCOMPARE(options.retests, 3);
        QCOMPARE(options.station, "bench-3");
        QCOMPARE(options.operatorName, "ana");
        QVERIFY(options.records.isNone());
        QVERIFY(options.line);
    }

    // The limits, the reference and the reports are taken up before the
    // window opens, as the tool does before it tests a unit: one that cannot
    // be read or written ends the program, naming the file.
    void testFilesRefusedBeforeTheWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        QTest::newRow("limits missing") << QStringList{"--limits", "none.json"} << "none.json";
        QTest::newRow("limits wrong") << QStringList{"--limits", "bad-limits.json"} << "bad-limits.json:1: ";
        QTest::newRow("reference of no known format")
            << QStringList{"--reference", "ref.img"} << "ref.img: the extension does not tell the dump format";
        QTest::newRow("a report of another tool")
            << QStringList{"--report", "other.jsonl"} << "other.jsonl:1: not a record of this tool's selftest report";
        QTest::newRow("a report that is no JSON lines file")
            << QStringList{"--report", "units.txt"} << "units.txt: a report is a JSON lines file";
    }

    void testFilesRefusedBeforeTheWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        QVERIFY(WriteFileBytes("bad-limits.json", R"({"detect": {"tries": 0}})"));
        QVERIFY(WriteFileBytes("ref.img", "x"));
        QVERIFY(WriteFileBytes("other.jsonl",
                               R"({"step": "link", "verdict": "pass", "schemaVersion": 1, "tool": "x"})"
                               "\n"));
        const StationCommandLine line
            = ReadStationCommandLine(QStringList{"kavrel-m1-station", "--records", "none", "test"} + arguments);
        QCOMPARE(line.request, StationCommandLine::Request::Refuse);
        QVERIFY2(line.text.startsWith("kavrel-m1-station: " + problem), qPrintable(line.text));
        QVERIFY(line.answersAlone());
    }

    // Without readers or a job on the command line, the last start's.
    void theLastStartsReadersAndJob()
    {
        QVERIFY(SaveStationSettings(StationSettings{{"3", "/dev/ttyUSB1"}, StationMode::Test, {}}));
        const StationCommandLine line = ReadStationCommandLine({"kavrel-m1-station"});
        QCOMPARE(line.request, StationCommandLine::Request::OpenWindow);
        QVERIFY(!line.readersGiven);
        QCOMPARE(line.options.readers.size(), 2);
        QCOMPARE(line.options.readers[0].device, "/dev/ttyS2");
        QCOMPARE(line.options.mode, StationMode::Test);
        QCOMPARE(line.options.retests, 2);
        QCOMPARE(line.options.records.kind, StoreUrl::Default().kind);

        // The last start's card issuing job is taken up as one given is.
        QVERIFY(SaveStationSettings(StationSettings{{"3"}, StationMode::Issue, "hotel"}));
        const StationCommandLine issue = ReadStationCommandLine({"kavrel-m1-station", "--records", "none"});
        QCOMPARE(issue.request, StationCommandLine::Request::Refuse);
        QVERIFY2(issue.text.contains("give the store that holds job hotel"), qPrintable(issue.text));
    }

    // The card issuing job, its template and fields and its master key are
    // read before the window opens: one that cannot be ends the program,
    // naming the job or the file; a job read whole is the tiles'.
    void issueJobReadBeforeTheWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem"); // empty: taken
        QTest::newRow("taken") << QStringList{"issue", "badges", "--master-key", "site.key"} << "";
        QTest::newRow("no such job") << QStringList{"issue", "hotel", "--master-key", "site.key"} << "hotel";
        QTest::newRow("a key others may read")
            << QStringList{"issue", "badges", "--master-key", "open.key"} << "open.key: ";
        QTest::newRow("another job's key") << QStringList{"issue", "badges", "--master-key", "other.key"}
                                           << "master key file other.key holds master key ";
        QTest::newRow("a log of no known format")
            << QStringList{"issue", "badges", "--master-key", "site.key", "--log", "cards.txt"} << "cards.txt: ";
    }

    void issueJobReadBeforeTheWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString store = "sqlite:" + dir.filePath("records.sqlite");
        auto opened = RecordStore::Open(StoreUrl::Parse(store).value());
        QVERIFY(opened.ok() && opened.value()->createIssueJob(SiteJob(), EmployeeRows(2)).ok());
        QVERIFY(WriteMasterKeyFile("site.key"));
        QVERIFY(WriteFileBytes("open.key", MasterDigits + '\n'));
        QVERIFY(QFile::setPermissions("open.key", QFileDevice::ReadOwner | QFileDevice::ReadOther));
        QVERIFY(WriteFileBytes("other.key", QByteArray(32, 'A') + '\n'));
        QVERIFY(QFile::setPermissions("other.key", QFileDevice::ReadOwner));
        const StationCommandLine line
            = ReadStationCommandLine(QStringList{"kavrel-m1-station", "--records", store} + arguments);
        if (problem.isEmpty()) {
            QCOMPARE(line.request, StationCommandLine::Request::OpenWindow);
            QVERIFY(line.options.issue);
            QCOMPARE(line.options.issue->job, "badges");
            return;
        }
        QCOMPARE(line.request, StationCommandLine::Request::Refuse);
        QVERIFY2(line.text.contains(problem), qPrintable(line.text));
        QVERIFY(!line.text.contains(MasterDigits));
        QVERIFY(line.answersAlone());
    }

    void helpAndVersionAnswerAlone()
    {
        const StationCommandLine help = ReadStationCommandLine({"kavrel-m1-station", "--no-such-option", "--help"});
        QVERIFY(help.answersAlone());
        QVERIFY(help.text.startsWith("Usage: kavrel-m1-station [OPTION]..."));
        QVERIFY(ReadStationCommandLine({"kavrel-m1-station", "-v"}).text.startsWith("kavrel-m1-station 0."));
    }
};

QTEST_GUILESS_MAIN(TestStationCommandLine)
#include "tst_station_command_line.moc"
