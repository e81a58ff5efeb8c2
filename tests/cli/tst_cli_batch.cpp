#include "card/DumpFile.h"
#include "tests/support/BatchProcess.h"
#include "tests/support/CliRunner.h"
#include "tests/support/EmulatedCard.h"
#include "tests/support/EmulatorProgram.h"
#include "tests/support/FileLines.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

using kavrel::card::BlockCount;
using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::DumpLoad;
using kavrel::card::SectorCount;
using kavrel::sim::Card;
using kavrel::sim::DefaultUid;

namespace {

constexpr int TemplateDataBlocks = BlockCount - SectorCount - 1; // no trailers; block 0 is the maker's
constexpr int WaitMs = 30000;

QByteArray uidOf(int n)
{
    return QByteArray::number(0xC0DE0000 + n, 16).toUpper();
}

QList<QJsonObject> jsonRecords(const QString &path)
{
    QList<QJsonObject> records;
    for (const QByteArray &line : FileLines(path))
        records.append(QJsonDocument::fromJson(line).object());
    return records;
}

// An input line to the emulator program, sent at once.
void tell(QProcess &emulator, const QByteArray &line)
{
    emulator.write(line + '\n');
    emulator.waitForBytesWritten(WaitMs);
}

using Batch = BatchProcess;

} // namespace

// kavrel-m1-cli batch: card after card as an operator lays them on the
// reader, what each card's line and log record say, cards taken away
// mid-encode, cards seen twice and a batch ended by a signal.
class CliBatchTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QByteArray templateImage;
    QString templateFile;

    QString file(const QString &name) const { return dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        templateImage = patternedImage();
        templateFile = file("template.json");
        QVERIFY(WriteDumpFile(templateFile, *CardImage::FromBytes(templateImage), DumpFormat::Json).ok());
    }

    // Each case issues its cards into a records store of its own, so a card
    // one case issued is not skipped as issued in the next.
    void init()
    {
        const QString data = file(QStringLiteral("data-%1-%2")
                                      .arg(QTest::currentTestFunction(), QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(QDir().mkpath(data));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    }

    // Twenty cards through the emulator program, each laid on the reader by
    // an input line once the batch waits and taken away once it reported.
    void twentyCardsWithTheirLog()
    {
        QProcess emulator;
        const QString device = StartEmulatorProgram(emulator, {"--no-card"});
        QVERIFY(!device.isEmpty());
        const QString log = file("twenty.csv");
        Batch batch({"--port", device, "batch", "restore", "--count", "20", "--log", log, templateFile});
        for (int n = 0; n < 20; ++n) {
            QVERIFY(batch.waitingFor(n + 1));
            tell(emulator, "uid " + uidOf(n));
            const QByteArray line = batch.nextLine();
            QVERIFY2(line.startsWith(uidOf(n) + " done in "), line.constData());
            QVERIFY2(line.contains(QByteArray::number(TemplateDataBlocks) + " blocks written, 0 may have been written"),
                     line.constData());
            const QList<QByteArray> rows = FileLines(log);
            QCOMPARE(rows.size(), n + 2);
            QCOMPARE(rows.first(),
                     QByteArray("time,uid,job,template,file,outcome,written,mayBeWritten,failed,notTried,seconds,"
                                "exchanges,replyBytes,reason"));
            const QList<QByteArray> fields = rows.last().split(',');
            QCOMPARE(fields.size(), 14);
            QVERIFY(QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs).isValid());
            QCOMPARE(fields.mid(1, 9),
                     (QList<QByteArray>{uidOf(n), "restore", templateFile.toUtf8(), "", "done",
                                        QByteArray::number(TemplateDataBlocks), "0", "0", "0"}));
            tell(emulator, "out");
        }
        QCOMPARE(batch.nextLine(), QByteArray("batch: done 20, failed 0, skipped 0"));
        const CliRun run = batch.finish();
        QCOMPARE(run.exitCode, 0);
        // A log that exists gets no second header.
        tell(emulator, "uid " + uidOf(20));
        const CliRun more = RunCli({"--port", device, "batch", "restore", "--count", "1", "--log", log, templateFile});
        QCOMPARE(more.exitCode, 0);
        const QList<QByteArray> rows = FileLines(log);
        QCOMPARE(rows.size(), 22);
        QVERIFY(rows.last().contains("," + uidOf(20) + ",restore,"));
        const auto isHeader = [](const QByteArray &row) { return row.startsWith("time,"); };
        QCOMPARE(std::count_if(rows.cbegin(), rows.cend(), isHeader), 1);
        emulator.terminate();
        emulator.waitForFinished();
    }

    // The first card leaves the field part way: its record tells what was
    // written, what may have been and what was not tried, and the batch goes
    // on with the next card.
    void aCardTakenAwayMidEncode()
    {
        CountingEmulator emulator(Card(QByteArray::fromHex(uidOf(100))));
        QVERIFY(emulator.started());
        emulator.server().setCardPresent(false);
        const QString log = file("taken-away.jsonl");
        Batch batch({"--port", emulator.path(), "batch", "restore", "--count", "1", "--log", log, templateFile});
        QVERIFY(batch.waitingFor(1));
        // G, 40 trailer reads, then written and read back blocks.
        emulator.cardOutAfter(emulator.requests() + 1 + 40 + 60);
        emulator.server().setCardPresent(true);
        const QByteArray first = batch.nextLine();
        QVERIFY2(first.startsWith(uidOf(100) + " failed in "), first.constData());
        const int left = DataBlocksLike(emulator.server(), templateImage);

        QVERIFY(batch.waitingFor(2));
        emulator.server().putCard(Card(QByteArray::fromHex(uidOf(101))));
        QVERIFY(batch.nextLine().startsWith(uidOf(101) + " done in "));
        QCOMPARE(batch.nextLine(), QByteArray("batch: done 1, failed 1, skipped 0"));
        QCOMPARE(batch.finish().exitCode, 1);
        QCOMPARE(DataBlocksLike(emulator.server(), templateImage), TemplateDataBlocks);

        const QList<QJsonObject> records = jsonRecords(log);
        QCOMPARE(records.size(), 2);
        const QJsonObject taken = records[0];
        QCOMPARE(taken.value("uid").toString(), QString::fromLatin1(uidOf(100)));
        QCOMPARE(taken.value("outcome").toString(), QStringLiteral("failed"));
        QVERIFY2(taken.value("reason").toString().contains("no card in the field"),
                 qPrintable(taken.value("reason").toString()));
        const int written = taken.value("written").toInt();
        const int uncertain = taken.value("mayBeWritten").toInt();
        const int notTried = taken.value("notTried").toInt();
        QVERIFY(written > 0 && notTried > 0);
        QCOMPARE(written + uncertain + taken.value("failed").toInt() + notTried, TemplateDataBlocks);
        // What the record says was written is on the card; what may have
        // been is there or not.
        QVERIFY2(left >= written && left <= written + uncertain, qPrintable(QString::number(left)));
        QCOMPARE(records[1].value("outcome").toString(), QStringLiteral("done"));
        QCOMPARE(records[1].value("written").toInt(), TemplateDataBlocks);
    }

    // A card that failed and was then done on a later try counts as done;
    // the log keeps both attempts.
    void aCardDoneAfterAFailedAttemptCountsAsDone()
    {
        const QByteArray uid = QByteArray::fromHex(uidOf(500));
        CountingEmulator emulator{Card(uid)};
        QVERIFY(emulator.started());
        emulator.server().setCardPresent(false);
        const QString log = file("retried.jsonl");
        Batch batch({"--port", emulator.path(), "batch", "restore", "--count", "1", "--log", log, templateFile});
        QVERIFY(batch.waitingFor(1));
        emulator.cardOutAfter(emulator.requests() + 1 + 40 + 60);
        emulator.server().setCardPresent(true);
        QVERIFY(batch.nextLine().startsWith(uidOf(500) + " failed in "));
        QVERIFY(batch.waitingFor(2));
        emulator.server().putCard(Card(uid));
        QVERIFY(batch.nextLine().startsWith(uidOf(500) + " done in "));
        QCOMPARE(batch.nextLine(),
                 QByteArray("batch: done 1, failed 0, skipped 0 (1 done after a failed attempt; the log has every "
                            "attempt)"));
        QCOMPARE(batch.finish().exitCode, 0);
        const QList<QJsonObject> records = jsonRecords(log);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].value("outcome").toString(), QStringLiteral("failed"));
        QCOMPARE(records[1].value("outcome").toString(), QStringLiteral("done"));
    }

    // Another card in the field part way: the first card's record says which
    // blocks it got and which may have gone to the other, and the other card
    // is then done as a card of its own.
    void aCardSwappedMidEncode()
    {
        CountingEmulator emulator(Card(QByteArray::fromHex(uidOf(600))));
        QVERIFY(emulator.started());
        emulator.server().setCardPresent(false);
        Batch batch({"--port", emulator.path(), "batch", "restore", "--count", "1", templateFile});
        QVERIFY(batch.waitingFor(1));
        // G, 40 trailer reads, then writes, read-backs and card checks.
        emulator.cardSwappedAfter(emulator.requests() + 1 + 40 + 50, Card(QByteArray::fromHex(uidOf(601))));
        emulator.server().setCardPresent(true);
        const QByteArray first = batch.nextLine();
        QVERIFY2(first.startsWith(uidOf(600) + " failed in "), first.constData());
        QVERIFY2(first.contains("stopped: card " + uidOf(600) + ": blocks 1-2, 4-"), first.constData());
        QVERIFY2(first.contains("; then card " + uidOf(601) + " was in the field: blocks "), first.constData());
        QVERIFY2(first.contains("may have been written to it"), first.constData());
        // A check after each sector: at most one sector's writes are in doubt.
        const QRegularExpressionMatch uncertain
            = QRegularExpression("blocks written, (\\d+) may have been written").match(QString::fromLatin1(first));
        QVERIFY2(uncertain.hasMatch(), first.constData());
        QVERIFY2(uncertain.captured(1).toInt() >= 1 && uncertain.captured(1).toInt() <= 3, first.constData());
        QVERIFY(batch.nextLine().startsWith(uidOf(601) + " done in "));
        QCOMPARE(batch.nextLine(), QByteArray("batch: done 1, failed 1, skipped 0"));
        QCOMPARE(batch.finish().exitCode, 1);
        QCOMPARE(DataBlocksLike(emulator.server(), templateImage), TemplateDataBlocks);
    }

    // --dry-run plans the template once and sends nothing.
    void dryRunPlansAndSendsNothing()
    {
        CountingEmulator emulator{Card(DefaultUid)};
        QVERIFY(emulator.started());
        const CliRun run = RunCli({"--port", emulator.path(), "batch", "restore", "--dry-run", templateFile});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("dry run: " + QByteArray::number(TemplateDataBlocks) + " blocks would be written"),
                 run.out.constData());
        QCOMPARE(emulator.requests(), 0);
    }

    // A card laid on the reader again in the same run: skipped, and nothing
    // written to it; with --repeat it is encoded again.
    void aCardSeenBefore_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<QString>("records");
        QTest::addColumn<QByteArray>("skip");
        QTest::newRow("skipped as issued")
            << false << QString() << QByteArray(" skipped: card " + uidOf(200) + " was issued at station-1 on ");
        QTest::newRow("skipped without records")
            << false << QStringLiteral("none")
            << QByteArray(" skipped: already done in this run; --repeat does it again");
        QTest::newRow("--repeat") << true << QString() << QByteArray();
    }
    void aCardSeenBefore()
    {
        QFETCH(bool, repeat);
        QFETCH(QString, records);
        QFETCH(QByteArray, skip);
        const QByteArray uid = QByteArray::fromHex(uidOf(200));
        CountingEmulator emulator{Card(uid)};
        QVERIFY(emulator.started());
        QStringList arguments{"--port",  emulator.path(), "--station", "station-1", "batch",
                              "restore", "--count",       "2",         templateFile};
        if (repeat)
            arguments.insert(6, "--repeat");
        if (!records.isEmpty())
            arguments << "--records" << records;
        Batch batch(arguments);
        QVERIFY(batch.nextLine().startsWith(uidOf(200) + " done"));
        emulator.server().setCardPresent(false);
        QVERIFY(batch.waitingFor(2));
        // The same UID on a fresh card: whatever lands on it was written now.
        emulator.server().putCard(Card(uid));
        const QByteArray second = batch.nextLine();
        if (repeat) {
            QVERIFY2(second.startsWith(uidOf(200) + " done"), second.constData());
            QCOMPARE(DataBlocksLike(emulator.server(), templateImage), TemplateDataBlocks);
            QCOMPARE(batch.nextLine(), QByteArray("batch: done 2, failed 0, skipped 0"));
            QCOMPARE(batch.finish().exitCode, 0);
            return;
        }
        QVERIFY2(second.startsWith(uidOf(200) + skip), second.constData());
        QCOMPARE(DataBlocksLike(emulator.server(), templateImage), 0);
        emulator.server().setCardPresent(false);
        QVERIFY(batch.waitingFor(3));
        emulator.server().putCard(Card(QByteArray::fromHex(uidOf(201))));
        QVERIFY(batch.nextLine().startsWith(uidOf(201) + " done"));
        QCOMPARE(batch.nextLine(), QByteArray("batch: done 2, failed 0, skipped 1"));
        QCOMPARE(batch.finish().exitCode, 0);
    }

    // SIGINT while the batch waits, or in the middle of a card: the summary
    // comes, and every card reported has its whole record in the log.
    void anInterruptionEndsWithTheSummary_data()
    {
        QTest::addColumn<bool>("midCard");
        QTest::newRow("while waiting") << false;
        QTest::newRow("in the middle of a card") << true;
    }
    void anInterruptionEndsWithTheSummary()
    {
        QFETCH(bool, midCard);
        CountingEmulator emulator(Card(QByteArray::fromHex(uidOf(300))));
        QVERIFY(emulator.started());
        const QString log = file(QStringLiteral("interrupted-%1.jsonl").arg(midCard));
        Batch batch({"--json", "--port", emulator.path(), "batch", "restore", "--log", log, templateFile});
        QTRY_VERIFY_WITH_TIMEOUT(jsonRecords(log).size() == 1, WaitMs);
        emulator.server().setCardPresent(false);
        QVERIFY(batch.waitingFor(2));
        if (midCard) {
            emulator.server().setFaults(DelayedReplies(5));
            const int from = emulator.requests();
            emulator.server().putCard(Card(QByteArray::fromHex(uidOf(301))));
            QTRY_VERIFY_WITH_TIMEOUT(emulator.requests() > from + 60, WaitMs);
        }
        ::kill(pid_t(batch.pid()), SIGINT);
        const CliRun run = batch.finish();
        QCOMPARE(run.exitCode, midCard ? 1 : 0);
        const QJsonObject json = run.json();
        QCOMPARE(json.value("stopped").toString(), QStringLiteral("interrupted"));
        QCOMPARE(json.value("done").toInt(), 1);
        QCOMPARE(json.value("failed").toInt(), midCard ? 1 : 0);
        QCOMPARE(json.value("skipped").toInt(), 0);
        const QList<QJsonObject> records = jsonRecords(log);
        QCOMPARE(records.size(), midCard ? 2 : 1);
        QCOMPARE(json.value("cards").toArray().size(), records.size());
        QCOMPARE(records[0].value("outcome").toString(), QStringLiteral("done"));
        if (midCard) {
            QCOMPARE(records[1].value("uid").toString(), QString::fromLatin1(uidOf(301)));
            QCOMPARE(records[1].value("reason").toString(), QStringLiteral("stopped: interrupted"));
            QVERIFY(records[1].value("notTried").toInt() > 0);
        }
    }

    // batch dump names each file from the card's UID and never replaces one.
    void batchDumpNamesFilesFromTheUid()
    {
        const QByteArray uid = QByteArray::fromHex(uidOf(400));
        CountingEmulator emulator(cardFrom(templateImage));
        QVERIFY(emulator.started());
        emulator.server().putCard(Card(uid));
        QDir folder(file("dumps"));
        QVERIFY(folder.mkpath("."));
        const QString taken = folder.filePath("hf-mf-" + uidOf(400) + "-dump.mct");
        QFile existing(taken);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
        existing.close();
        const CliRun run = RunCli({"--json", "--port", emulator.path(), "--format", "mct", "batch", "dump", "--dir",
                                   folder.path(), "--count", "1"});
        QCOMPARE(run.exitCode, 0);
        const QString written = folder.filePath("hf-mf-" + uidOf(400) + "-dump-1.mct");
        QCOMPARE(run.json().value("cards").toArray()[0].toObject().value("file").toString(), written);
        QCOMPARE(FileLines(taken), QList<QByteArray>{"kept"});
        const DumpLoad load = ReadDumpFile(written, DumpFormat::Mct);
        QVERIFY(load.ok());
        QCOMPARE(load.value().block(0).left(4), uid);
    }

    void badLogAndFolderAreRefusedBeforeTheReader_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("log of another kind")
            << QStringList{"restore", "--log", "cards.txt", "TEMPLATE"} << "a log is .csv or .jsonl";
        QTest::newRow("log that is a folder")
            << QStringList{"restore", "--log", "DIR/folder.csv", "TEMPLATE"} << "not a regular file";
        QTest::newRow("missing dump folder") << QStringList{"dump", "--dir", "DIR/none"} << "no such folder";
        QTest::newRow("dump folder that is a file")
            << QStringList{"dump", "--dir", "TEMPLATE"} << "is a file, not a folder";
        QTest::newRow("dump folder where no file can be made")
            << QStringList{"dump", "--dir", "/proc"} << "--dir /proc: no file can be made in this folder";
        QTest::newRow("count 0") << QStringList{"dump", "--count", "0"} << "--count takes a whole number from 1";
        QTest::newRow("count -1") << QStringList{"dump", "--count", "-1"} << "--count takes a whole number from 1";
        QTest::newRow("count abc") << QStringList{"dump", "--count", "abc"} << "--count takes a whole number from 1";
        QTest::newRow("count before the job")
            << QStringList{"--count", "1", "restore", "TEMPLATE"} << "it belongs to batch restore, batch dump";
        QTest::newRow("no job") << QStringList{} << "subcommand";
    }
    void badLogAndFolderAreRefusedBeforeTheReader()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        QVERIFY(QDir(dir.path()).mkpath("folder.csv"));
        CountingEmulator emulator{Card(DefaultUid)};
        QVERIFY(emulator.started());
        arguments.replaceInStrings("TEMPLATE", templateFile);
        arguments.replaceInStrings("DIR", dir.path());
        const CliRun run = RunCli(QStringList{"--port", emulator.path(), "batch"} + arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(said.toUtf8()), run.err.constData());
        QVERIFY2(run.err.size() < 300, run.err.constData());
        QCOMPARE(emulator.requests(), 0);
    }
};

QTEST_GUILESS_MAIN(CliBatchTest)
#include "tst_cli_batch.moc"
