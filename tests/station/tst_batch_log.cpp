#include "records/Csv.h"
#include "records/Record.h"
#include "station/BatchLog.h"
#include "tests/support/FileLines.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using kavrel::records::BlockCounts;
using kavrel::records::CsvField;
using kavrel::records::Record;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::result::Check;
using kavrel::station::BatchLog;

namespace {

Record failedCard()
{
    Record record;
    record.uid = QStringLiteral("04A1B2C3");
    record.endedAt = QDateTime(QDate(2026, 12, 16), QTime(7, 31, 2, 412), Qt::UTC);
    record.startedAt = record.endedAt.addMSecs(-500);
    record.job = RecordJob::Restore;
    record.templateName = QStringLiteral("master.json");
    record.outcome = RecordOutcome::Incomplete;
    record.counts = BlockCounts{30, 1, 1, 0, 183};
    record.exchanges = 103;
    record.replyBytes = 3900;
    record.reason = QStringLiteral("block 64: the reader said \"01\", no card, stopped");
    return record;
}

} // namespace

// The batch log: one record a card, CSV or JSON Lines by the extension, a
// CSV header only in a new or empty file, fields that hold commas, quotes or
// line breaks kept whole.
class BatchLogTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void csvFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "04A1B2C3"
                               << "04A1B2C3";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("comma") << "a, b"
                               << "\"a, b\"";
        QTest::newRow("quote") << "say \"01\""
                               << "\"say \"\"01\"\"\"";
        QTest::newRow("line break") << "one\ntwo"
                                    << "\"one\ntwo\"";
    }
    void csvFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(CsvField(text), field);
    }

    void csvHeaderOnlyInANewFile()
    {
        const QString path = dir.filePath("cards.CSV");
        for (int run = 0; run < 2; ++run) {
            const auto log = BatchLog::Open(path);
            QVERIFY2(log.ok(), qPrintable(log.message()));
            const Check appended = log.value()->append(failedCard());
            QVERIFY2(appended.ok(), qPrintable(appended.message()));
        }
        const QList<QByteArray> rows = FileLines(path);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0],
                 QByteArray("time,uid,job,template,file,outcome,written,mayBeWritten,failed,notTried,"
                            "seconds,exchanges,replyBytes,reason"));
        QCOMPARE(rows[1],
                 QByteArray("2026-12-16T07:31:02.412Z,04A1B2C3,restore,master.json,,failed,30,1,1,183,0.500,"
                            "103,3900,\"block 64: the reader said \"\"01\"\", no card, stopped\""));
        QCOMPARE(rows[2], rows[1]);
    }

    void jsonLinesHoldOneObjectEach()
    {
        const QString path = dir.filePath("cards.jsonl");
        {
            const auto log = BatchLog::Open(path);
            QVERIFY2(log.ok(), qPrintable(log.message()));
            Record skipped = failedCard();
            skipped.outcome = RecordOutcome::Skipped;
            skipped.counts.reset();
            QVERIFY(log.value()->append(failedCard()).ok());
            QVERIFY(log.value()->append(skipped).ok());
        }
        const QList<QByteArray> rows = FileLines(path);
        QCOMPARE(rows.size(), 2);
        const QJsonObject failed = QJsonDocument::fromJson(rows[0]).object();
        QCOMPARE(failed.value("outcome").toString(), QStringLiteral("failed"));
        QCOMPARE(failed.value("notTried").toInt(), 183);
        QCOMPARE(failed.value("reason").toString(), failedCard().reason);
        const QJsonObject skipped = QJsonDocument::fromJson(rows[1]).object();
        QCOMPARE(skipped.value("outcome").toString(), QStringLiteral("skipped"));
        QVERIFY(skipped.value("written").isNull());
    }

    // A log whose last line was cut short (an editor, a full disk) keeps
    // it; the next record starts on a line of its own.
    void aLastLineWithoutItsNewlineIsKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("csv") << "cut.csv";
        QTest::newRow("jsonl") << "cut.jsonl";
    }
    void aLastLineWithoutItsNewlineIsKept()
    {
        QFETCH(QString, name);
        const QString path = dir.filePath(name);
        for (int run = 0; run < 2; ++run) {
            const auto log = BatchLog::Open(path);
            QVERIFY2(log.ok(), qPrintable(log.message()));
            QVERIFY(log.value()->append(failedCard()).ok());
        }
        const QList<QByteArray> whole = FileLines(path);
        QFile file(path);
        QVERIFY(file.resize(file.size() - 1));
        {
            const auto log = BatchLog::Open(path);
            QVERIFY2(log.ok(), qPrintable(log.message()));
            QVERIFY(log.value()->append(failedCard()).ok());
        }
        const QList<QByteArray> rows = FileLines(path);
        QCOMPARE(rows.size(), whole.size() + 1);
        QCOMPARE(rows.mid(0, whole.size()), whole);
        QCOMPARE(rows.last(), whole.last());
    }

    // Rows under another header would land in the wrong columns.
    void aCsvWithAnotherHeaderIsRefused()
    {
        const QString path = dir.filePath("other.csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("uid,when,what\n04A1B2C3,today,done\n");
        file.close();
        const QByteArray before = FileLines(path).join('\n');
        const auto log = BatchLog::Open(path);
        QVERIFY(!log.ok());
        QVERIFY2(log.message().contains("\"uid,when,what\"") && log.message().contains("\"time,uid,job,template,"),
                 qPrintable(log.message()));
        QCOMPARE(FileLines(path).join('\n'), before);
    }

    // Blank lines hold no record: a log of nothing else is empty and begun
    // afresh (a .csv with its header); a .csv whose first line is empty
    // before other lines has no header of this tool's and is refused.
    void blankLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("taken");
        QTest::newRow("csv of one empty line") << "nl.csv" << QByteArray("\n") << true;
        QTest::newRow("csv of blank lines") << "blank.csv" << QByteArray("\n  \r\n\t\n") << true;
        QTest::newRow("jsonl of blank lines") << "blank.jsonl" << QByteArray("\n\n") << true;
        QTest::newRow("csv whose first line is empty")
            << "late-header.csv"
            << QByteArray("\ntime,uid,job,template,file,outcome,written,mayBeWritten,failed,notTried,seconds,exchanges,"
                          "replyBytes,reason\n")
            << false;
    }
    void blankLines()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(bool, taken);
        const QString path = dir.filePath(name);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(contents), contents.size());
        }
        const auto log = BatchLog::Open(path);
        if (!taken) {
            QVERIFY(!log.ok());
            QVERIFY2(log.message().startsWith(path + ": its header is an empty line, not this tool's \"time,uid,"),
                     qPrintable(log.message()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), contents);
            return;
        }
        QVERIFY2(log.ok(), qPrintable(log.message()));
        QVERIFY(log.value()->append(failedCard()).ok());
        const QList<QByteArray> rows = FileLines(path);
        const bool csv = name.endsWith(".csv");
        QCOMPARE(rows.size(), csv ? 2 : 1);
        if (csv)
            QVERIFY2(rows[0].startsWith("time,uid,job,"), rows[0].constData());
        QVERIFY2(rows.last().contains("04A1B2C3"), rows.last().constData());
    }

    // Batches of one process (a station's tiles) open one log one after the
    // other, new, empty or blank, and each batch's records stay in it.
    void logsOpenedOneAfterTheOther_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents"); // none: no file
        QTest::newRow("new csv") << "shared-new.csv" << QByteArray();
        QTest::newRow("empty jsonl") << "shared-empty.jsonl" << QByteArray("");
        QTest::newRow("blank jsonl") << "shared-blank.jsonl" << QByteArray("\n\n");
        QTest::newRow("empty csv") << "shared-empty.csv" << QByteArray("");
    }
    void logsOpenedOneAfterTheOther()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        const QString path = dir.filePath(name);
        if (!contents.isNull())
            QVERIFY(WriteFileBytes(path, contents));
        auto first = BatchLog::Open(path);
        auto second = BatchLog::Open(path);
        QVERIFY(first.ok() && second.ok());
        QVERIFY(first.value()->append(failedCard()).ok());
        QVERIFY(second.value()->append(failedCard()).ok());
        const QList<QByteArray> rows = FileLines(path);
        QCOMPARE(
            std::count_if(rows.cbegin(), rows.cend(), [](const QByteArray &row) { return row.contains("04A1B2C3"); }),
            2);
        QCOMPARE(rows.size(), name.endsWith(".csv") ? 3 : 2);
    }

    void refusedLogs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said");
        QTest::newRow("another extension") << "cards.log"
                                           << "a log is .csv or .jsonl";
        QTest::newRow("a folder") << "folder.jsonl"
                                  << "not a regular file";
        QTest::newRow("in a missing folder") << "none/cards.csv"
                                             << "cannot open the log";
        // Records added there would mix with lines of another kind.
        QTest::newRow("a selftest report")
            << "report.jsonl"
            << ":1: not a record of this tool's batch log (no field \"time\"); nothing was added";
        QTest::newRow("not JSON lines") << "text.jsonl"
                                        << ":1: not a record of this tool's batch log (not a JSON object)";
    }
    void refusedLogs()
    {
        QFETCH(QString, name);
        QFETCH(QString, said);
        QVERIFY(QDir(dir.path()).mkpath("folder.jsonl"));
        const QMap<QString, QByteArray> existing{
            {"report.jsonl", "{\"step\":\"unit\",\"verdict\":\"pass\",\"tool\":\"kavrel-m1-cli 0.1\"}\n"},
            {"text.jsonl", "uid,outcome\n04A1B2C3,done\n"}};
        for (auto file = existing.cbegin(); file != existing.cend(); ++file)
            QVERIFY(WriteFileBytes(dir.filePath(file.key()), file.value()));
        const auto log = BatchLog::Open(dir.filePath(name));
        QVERIFY(!log.ok());
        const QString error = log.message();
        QVERIFY2(error.startsWith(dir.filePath(name)) && error.contains(said), qPrintable(error));
        if (existing.contains(name))
            QCOMPARE(FileBytes(dir.filePath(name)), existing.value(name));
    }
};

QTEST_GUILESS_MAIN(BatchLogTest)
#include "tst_batch_log.moc"
