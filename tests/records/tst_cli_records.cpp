#include "records/RecordStore.h"
#include "tests/support/CliRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using kavrel::records::BlockCounts;
using kavrel::records::Record;
using kavrel::records::RecordCsvHeader;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::records::RecordStore;
using kavrel::records::StoreUrl;
using kavrel::records::TemplateSha256;
using kavrel::result::Result;

namespace {

// Four cards of the last hours, oldest first: ids 1 to 4 in a new store.
QList<Record> lastHours(const QDateTime &now)
{
    QList<Record> records;
    const auto add
        = [&](const char *uid, RecordJob job, const char *station, RecordOutcome outcome, int hoursAgo, int seconds) {
              Record record;
              record.uid = QString::fromLatin1(uid);
              record.job = job;
              if (job == RecordJob::Restore) {
                  record.templateName = QStringLiteral("master.json");
                  record.templateSha256 = TemplateSha256("master");
                  record.counts = BlockCounts{215, 0, 0, 0, 0};
              }
              record.station = QString::fromLatin1(station);
              record.operatorName = QStringLiteral("alice");
              record.startedAt = now.addSecs(-hoursAgo * 3600);
              record.endedAt = record.startedAt.addSecs(seconds);
              record.outcome = outcome;
              record.exchanges = 470;
              records.append(record);
          };
    add("0D000001", RecordJob::Restore, "station-A", RecordOutcome::Success, 5, 2);
    add("0D000002", RecordJob::Restore, "station-A", RecordOutcome::Success, 4, 4);
    add("0D000001", RecordJob::Dump, "station-B", RecordOutcome::Success, 3, 3);
    add("0D000002", RecordJob::Restore, "station-B", RecordOutcome::Skipped, 1, 0);
    records.last().counts.reset();
    records.last().refersTo = 2;
    return records;
}

QList<int> idsIn(const QJsonObject &document)
{
    QList<int> ids;
    for (const QJsonValue &record : document.value("records").toArray())
        ids.append(record.toObject().value("id").toInt());
    return ids;
}

QSettings settingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TIRAX", "KAVRELConfig");
}

} // namespace

// kavrel-m1-cli records list, export and summary on a store the records
// library filled, the store chosen by --records, the Records setting or the
// default, and exit status 4 for a store that cannot be used.
class CliRecordsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QTemporaryDir data;
    QString store;
    QString shared; // a store that holds what a hostile station wrote
    QList<Record> records;

    CliRun records_(const QStringList &arguments) const { return RunCli(QStringList{"--records", store} + arguments); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid() && data.isValid());
        // The default store of every run lies here.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        store = "sqlite:" + dir.filePath("records.sqlite");
        records = lastHours(QDateTime::currentDateTimeUtc());
        Result<std::unique_ptr<RecordStore>> opened = RecordStore::Open(StoreUrl::Parse(store).value());
        QVERIFY2(opened.ok(), qPrintable(opened.message()));
        QVERIFY(opened.value()->insertMany(records).ok());

        shared = "sqlite:" + dir.filePath("shared.sqlite");
        Result<std::unique_ptr<RecordStore>> sharedStore = RecordStore::Open(StoreUrl::Parse(shared).value());
        QVERIFY2(sharedStore.ok(), qPrintable(sharedStore.message()));
        Record hostile;
        hostile.job = RecordJob::Selftest;
        hostile.station = QStringLiteral("bench\r\n\x1B[31mB");
        hostile.operatorName = QStringLiteral("bob\x07");
        hostile.readerSerial = QStringLiteral("M1\x1B]0;x\x07");
        hostile.startedAt = QDateTime::currentDateTimeUtc();
        hostile.endedAt = hostile.startedAt.addSecs(1);
        hostile.outcome = RecordOutcome::Success;
        QVERIFY(sharedStore.value()->insert(hostile).ok());
    }

    void init() { settingsFile().clear(); }

    // A store the stations share holds whatever another station wrote; its
    // control characters reach this station's terminal escaped, and its
    // JSON and CSV keep the text as it is.
    void storeRowsReachTheTerminalEscaped_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("list") << QStringList{"records", "list"} << 1
                              << QByteArray("selftest success at bench\\x0D\\x0A\\x1B[31mB by bob\\x07: unit "
                                            "M1\\x1B]0;x\\x07; ");
        QTest::newRow("summary") << QStringList{"records", "summary"} << 2
                                 << QByteArray("bench\\x0D\\x0A\\x1B[31mB  selftest  success");
    }
    void storeRowsReachTheTerminalEscaped()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, lines);
        QFETCH(QByteArray, shown);
        const CliRun run = RunCli(QStringList{"--records", shared} + arguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(shown), run.out.constData());
        QCOMPARE(run.out.count('\n'), lines);
        for (const char c : run.out)
            QVERIFY2(static_cast<unsigned char>(c) >= 0x20 || c == '\n', run.out.toHex(' ').constData());
        const CliRun json = RunCli(QStringList{"--json", "--records", shared} + arguments);
        QVERIFY2(json.out.contains("bench\\r\\n\\u001b[31mB"), json.out.constData());
    }

    void listChoosesRecords_data()
    {
        QTest::addColumn<QStringList>("filter");
        QTest::addColumn<QList<int>>("ids");
        const QDateTime third = records.at(2).startedAt;
        QTest::newRow("all, newest first") << QStringList{} << QList<int>{4, 3, 2, 1};
        QTest::newRow("uid in lower case") << QStringList{"--uid", "0d000001"} << QList<int>{3, 1};
        QTest::newRow("job") << QStringList{"--job", "dump"} << QList<int>{3};
        QTest::newRow("station") << QStringList{"--station", "station-A"} << QList<int>{2, 1};
        QTest::newRow("since an age") << QStringList{"--since", "2h"} << QList<int>{4};
        QTest::newRow("since a UTC time")
            << QStringList{"--since", third.toString(Qt::ISODateWithMs).chopped(1)} << QList<int>{4, 3};
        QTest::newRow("since a time with an offset")
            << QStringList{"--since", third.toOffsetFromUtc(3600).toString(Qt::ISODateWithMs)} << QList<int>{4, 3};
        QTest::newRow("since a day") << QStringList{"--since", third.addDays(1).date().toString(Qt::ISODate)}
                                     << QList<int>{};
        QTest::newRow("uid and station") << QStringList{"--uid", "0D000002", "--station", "station-B"} << QList<int>{4};
    }
    void listChoosesRecords()
    {
        QFETCH(QStringList, filter);
        QFETCH(QList<int>, ids);
        const CliRun run = records_(QStringList{"--json", "records", "list"} + filter);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(idsIn(run.json()), ids);
        QCOMPARE(run.json().value("store").toString(), store);
    }

    void listTellsPeopleEachRecord()
    {
        const CliRun run = records_({"records", "list", "--uid", "0D000002"});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        const QString started = records.at(3).startedAt.toString("yyyy-MM-dd HH:mm:ss");
        QCOMPARE(lines.at(0),
                 "#4 " + started
                     + " UTC 0D000002 restore skipped at station-B by alice: template master.json; "
                       "0.00 s; see #2");
        QVERIFY2(lines.at(1).endsWith("template master.json; 4.00 s; 215 written, 0 may have been written, 0 failed, "
                                      "0 skipped, 0 not tried"),
                 qPrintable(lines.at(1)));
    }

    void listRecordsAsJson()
    {
        const CliRun run = records_({"records", "list", "--job", "dump", "--json"});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        Record dump = records.at(2);
        dump.id = 3;
        QCOMPARE(run.json().value("records").toArray(), QJsonArray{RecordJson(dump)});
        QCOMPARE(run.json().value("exitStatus").toInt(), 0);
    }

    void refusedFilters_data()
    {
        QTest::addColumn<QStringList>("filter");
        QTest::addColumn<QString>("why");
        QTest::newRow("uid not hexadecimal")
            << QStringList{"--uid", "0D00000G"} << "a card's UID is 8 or 14 hexadecimal digits";
        QTest::newRow("uid too short") << QStringList{"--uid", "0D0000"}
                                       << "a card's UID is 8 or 14 hexadecimal digits";
        QTest::newRow("since in words") << QStringList{"--since", "yesterday"} << "--since yesterday: not a time";
        QTest::newRow("unknown job") << QStringList{"--job", "format"} << "--job";
    }
    void refusedFilters()
    {
        QFETCH(QStringList, filter);
        QFETCH(QString, why);
        const CliRun run = records_(QStringList{"records", "list"} + filter);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(why.toUtf8()), run.err.constData());
        QVERIFY(run.out.isEmpty());
    }

    void exportWritesCsvOrJsonLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file"); // empty: standard output
        QTest::addColumn<bool>("csv");
        QTest::newRow("csv") << QStringList{"export", dir.filePath("cards.csv")} << dir.filePath("cards.csv") << true;
        QTest::newRow("jsonl, one station")
            << QStringList{"export", dir.filePath("cards.jsonl"), "--station", "station-A"}
            << dir.filePath("cards.jsonl") << false;
        QTest::newRow("standard output") << QStringList{"export", "-"} << "" << false;
        QTest::newRow("standard output as csv") << QStringList{"export", "-", "--as", "csv"} << "" << true;
    }
    void exportWritesCsvOrJsonLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        QFETCH(bool, csv);
        const CliRun run = records_(QStringList{"records"} + arguments);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QByteArray text = run.out;
        const bool oneStation = arguments.contains("--station");
        const int expected = oneStation ? 2 : 4;
        if (!file.isEmpty()) {
            QCOMPARE(run.out.trimmed(), QStringLiteral("%1 records written to %2").arg(expected).arg(file).toUtf8());
            QFile written(file);
            QVERIFY(written.open(QIODevice::ReadOnly));
            text = written.readAll();
        }
        const QList<QByteArray> lines = text.trimmed().split('\n');
        if (csv) {
            QCOMPARE(lines.size(), expected + 1);
            QCOMPARE(lines.first(), RecordCsvHeader().join(',').toUtf8());
            QVERIFY2(lines.at(1).startsWith("4,0D000002,restore,master.json,"), lines.at(1).constData());
        } else {
            QCOMPARE(lines.size(), expected);
            QCOMPARE(QJsonDocument::fromJson(lines.first()).object().value("id").toInt(), oneStation ? 2 : 4);
        }
    }

    void exportRefusesWhatItCannotWrite_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("why");
        QTest::newRow("unknown extension")
            << QStringList{"records", "export", dir.filePath("cards.txt")} << "records are exported to .csv or .jsonl";
        QTest::newRow("a folder") << QStringList{"records", "export", dir.path() + "/folder.csv"} << "a folder";
        QTest::newRow("json beside standard output")
            << QStringList{"--json", "records", "export", "-"} << "cannot take the records with --json";
    }
    void exportRefusesWhatItCannotWrite()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, why);
        QVERIFY(QDir(dir.path()).mkpath("folder.csv"));
        const CliRun run = records_(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(why.toUtf8()), run.err.constData());
    }

    void summaryPerStationJobAndOutcome()
    {
        const CliRun text = records_({"records", "summary"});
        QVERIFY2(text.exitCode == 0, text.err.constData());
        QCOMPARE(QString::fromUtf8(text.out).split('\n', Qt::SkipEmptyParts),
                 QStringList({"station    job       outcome      cards    jobs  median s",
                              "station-A  restore   success          2       2      3.00",
                              "station-B  restore   skipped          1       1      0.00",
                              "station-B  dump      success          1       1      3.00"}));
        const CliRun json = records_({"--json", "records", "summary", "--station", "station-A"});
        QVERIFY2(json.exitCode == 0, json.err.constData());
        const QJsonObject stationA{
            {"station", "station-A"}, {"job", "restore"}, {"outcome", "success"}, {"cards", 2}, {"jobs", 2},
            {"medianSeconds", 3.0}};
        QCOMPARE(json.json().value("summary").toArray(), QJsonArray{stationA});
    }

    void whereTheRecordsAre_data()
    {
        QTest::addColumn<QString>("option");  // --records, or empty
        QTest::addColumn<QString>("setting"); // Records, or empty
        QTest::addColumn<bool>("madeFirst");  // the default store made by a job before
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("said");    // the store used, or the error's words
        QTest::addColumn<QString>("notMade"); // what reading must not make
        const QString plainFile = dir.filePath("plain-file");
        const QString defaultFolder = data.path() + "/kavrel-m1";
        QTest::newRow("--records") << store << "" << false << 0 << store << "";
        QTest::newRow("the Records setting") << "" << store << false << 0 << store << "";
        QTest::newRow("--records before the setting") << store << "none" << false << 0 << store << "";
        QTest::newRow("the default store, made by a job")
            << ""
            << "" << true << 0 << "sqlite:" + defaultFolder + "/records.sqlite"
            << "";
        QTest::newRow("the default store, never made")
            << ""
            << "" << false << 4
            << "records store sqlite:" + defaultFolder + "/records.sqlite: there is no such store (no folder "
                + defaultFolder + "); name an existing one with --records"
            << defaultFolder;
        QTest::newRow("a mistyped folder")
            << "sqlite:" + dir.filePath("typo/recs.sqlite") << "" << false << 4
            << "there is no such store (no folder " + dir.filePath("typo") + ")" << dir.filePath("typo");
        QTest::newRow("a file that is not there")
            << "sqlite:" + dir.filePath("none.sqlite") << "" << false << 4
            << "there is no such store (no file " + dir.filePath("none.sqlite") + ")" << dir.filePath("none.sqlite");
        QTest::newRow("a folder that is a file")
            << "sqlite:" + plainFile + "/records.sqlite"
            << "" << false << 4 << "records store sqlite:" + plainFile + "/records.sqlite: there is no such store"
            << "";
        QTest::newRow("a file without the tables")
            << "sqlite:" + dir.filePath("empty.sqlite") << "" << false << 4
            << "records store sqlite:" + dir.filePath("empty.sqlite") + ": cannot read it: it holds no records store"
            << "";
        QTest::newRow("--records malformed, no password shown")
            << "postgresql://station:s3cret@db.example/kavrel"
            << "" << false << 2
            << "--records: records store \"postgresql://station@db.example/kavrel\": a password does not go in the URL"
            << "";
        QTest::newRow("the Records setting malformed") << ""
                                                       << "mysql://db/kavrel" << false << 2 << "the Records setting of "
                                                       << "";
        QTest::newRow("records off") << "none"
                                     << "" << false << 2 << "records are off"
                                     << "";
        QTest::newRow("a server that is not there") << "postgresql://kavrel@127.0.0.1:1/kavrel"
                                                    << "" << false << 4
                                                    << "records store postgresql://kavrel@127.0.0.1:1/kavrel: cannot "
                                                       "open it: "
                                                    << "";
    }
    void whereTheRecordsAre()
    {
        QFETCH(QString, option);
        QFETCH(QString, setting);
        QFETCH(bool, madeFirst);
        QFETCH(int, exitStatus);
        QFETCH(QString, said);
        QFETCH(QString, notMade);
        for (const char *name : {"plain-file", "empty.sqlite"}) {
            QFile plain(dir.filePath(name));
            QVERIFY(plain.open(QIODevice::WriteOnly));
        }
        if (!setting.isEmpty()) {
            QSettings file = settingsFile();
            file.setValue("Records", setting);
            file.sync();
        }
        if (madeFirst)
            QVERIFY(RecordStore::Open(StoreUrl::Default()).ok());
        QStringList arguments;
        if (!option.isEmpty())
            arguments << "--records" << option;
        const CliRun run = RunCli(arguments + QStringList{"--json", "records", "list"});
        QCOMPARE(run.exitCode, exitStatus);
        if (exitStatus == 0) {
            QCOMPARE(run.json().value("store").toString(), said);
            QVERIFY(QFileInfo(said.mid(int(qstrlen("sqlite:")))).isFile());
        } else {
            QVERIFY2(run.err.contains(said.toUtf8()), run.err.constData());
            QVERIFY(!run.err.contains("s3cret"));
            QCOMPARE(run.json().value("exitStatus").toInt(), exitStatus);
        }
        // Reading makes no store, no folder and no table.
        if (!notMade.isEmpty())
            QVERIFY2(!QFileInfo::exists(notMade), qPrintable(notMade));
        QCOMPARE(QFileInfo(dir.filePath("empty.sqlite")).size(), 0);
        if (madeFirst)
            QVERIFY(QDir(data.path() + "/kavrel-m1").removeRecursively());
    }
};

QTEST_GUILESS_MAIN(CliRecordsTest)
#include "tst_cli_records.moc"
