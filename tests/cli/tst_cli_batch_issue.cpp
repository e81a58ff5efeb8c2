#include "card/DumpFile.h"
#include "tests/station/IssuedCardFacts.h"
#include "tests/support/BatchProcess.h"
#include "tests/support/CliRunner.h"
#include "tests/support/EmulatedCard.h"
#include "tests/support/FileLines.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using kavrel::card::DumpFormat;
using kavrel::sim::Card;

namespace {

QByteArray employeesTable(int rows)
{
    QByteArray table("employee,balance\n");
    for (int i = 0; i < rows; ++i) {
        const QByteArray name = Employees.at(i).name.toUtf8();
        table += (name.contains(',') ? '"' + name + '"' : name) + ',' + QByteArray::number(Employees.at(i).balance)
            + '\n';
    }
    return table;
}

// Holds the master key: its bytes, or a run of its digits long enough to
// tell.
bool holdsTheKey(const QByteArray &bytes)
{
    const QByteArray upper = bytes.toUpper();
    for (int from = 0; from + 12 <= MasterDigits.size(); from += 10)
        if (upper.contains(MasterDigits.mid(from, 12)))
            return true;
    return bytes.contains(QByteArray::fromHex(MasterDigits));
}

} // namespace

// kavrel-m1-cli batch issue and dump --diversify against the emulator: the
// card lines and their words, the refusals before anything is sent and
// their exit statuses, and the master key's digits in nothing a run prints
// or writes. The tool runs in the job's folder, where the fields file names
// the master key file.
class CliBatchIssueTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString folder;
    int jobs = 0;
    QByteArray printed; // everything the runs printed

    QString store() const { return "sqlite:" + folder + "/store/records.sqlite"; }

    CliRun cli(const QStringList &arguments)
    {
        const CliRun run = RunCli(QStringList{"--records", store(), "--station", "station-A"} + arguments);
        printed += run.out + run.err;
        return run;
    }

    QStringList batchIssue(const CountingEmulator &reader, const QStringList &more = {}) const
    {
        return QStringList{"--records", store(), "--port", reader.path(), "batch", "issue", "badges"} + more;
    }

    // Lays each card once the batch waits for it, and reads its line.
    QList<QByteArray> layCards(BatchProcess &batch, CountingEmulator &reader, const QList<Card> &cards)
    {
        QList<QByteArray> lines;
        for (int n = 0; n < cards.size(); ++n) {
            if (!batch.waitingFor(n + 1))
                break;
            reader.server().putCard(cards[n]);
            lines.append(batch.nextLine());
            reader.server().setCardPresent(false);
        }
        printed += lines.join('\n');
        return lines;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // A folder of its own for each case, with a job badges of three rows
    // made in its store; the tool runs there.
    void init()
    {
        folder = dir.filePath(QStringLiteral("job-%1").arg(++jobs));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir::setCurrent(folder));
        QVERIFY(WriteDumpFile("master.json", SiteTemplate(), DumpFormat::Json).ok());
        QVERIFY(WriteFileBytes("fields.json", SiteFields) && WriteFileBytes("employees.csv", employeesTable(3)));
        QVERIFY(WriteMasterKeyFile("site.key"));
        const CliRun made = cli({"issue", "create", "badges", "--template", "master.json", "--fields", "fields.json",
                                 "--data", "employees.csv"});
        QVERIFY2(made.exitCode == 0, made.err.constData());
    }

    // Card by card: each line names the card, its row and its writes; the
    // cards issued are read whole with dump --diversify and not without it;
    // the batch's lines, its log, its JSON document, the store and the
    // manifest name the master key by its id alone.
    void aJobIsIssuedCardByCard()
    {
        CountingEmulator reader(Card(NumberedUid(1)));
        QVERIFY(reader.started());
        reader.server().setCardPresent(false);
        BatchProcess batch(batchIssue(reader, {"--count", "3", "--log", "cards.csv"}));
        const QList<QByteArray> lines
            = layCards(batch, reader, {Card(NumberedUid(1)), Card(NumberedUid(2)), Card(NumberedUid(3))});
        QCOMPARE(lines.size(), 3);
        for (int n = 0; n < 3; ++n) {
            QVERIFY2(lines[n].startsWith(NumberedUid(n + 1).toHex().toUpper() + " done in "), lines[n].constData());
            QVERIFY2(lines[n].endsWith(QStringLiteral(" s: row %1 of job badges; 7 blocks written, 0 may have been "
                                                      "written, 0 failed, 0 not tried")
                                           .arg(n)
                                           .toUtf8()),
                     lines[n].constData());
        }
        const CliRun ended = batch.finish();
        printed += ended.out + ended.err;
        QCOMPARE(ended.exitCode, 0);
        QVERIFY2(ended.out.contains("batch: done 3, failed 0, skipped 0"), ended.out.constData());
        QCOMPARE(FileLines("cards.csv").size(), 4);

        reader.server().setCardPresent(true);
        const CliRun unread = cli({"--port", reader.path(), "dump", "plain.json"});
        QVERIFY2(unread.exitCode == 1, unread.err.constData());
        QVERIFY2((unread.out + unread.err).contains("sector 1: the key does not open it"), unread.err.constData());
        const CliRun read = cli(
            {"--json", "--port", reader.path(), "dump", "issued.json", "--diversify", "site.key", "--system", "4B41"});
        QCOMPARE(read.exitCode, 0);
        QCOMPARE(read.json().value("unknownBytes").toInt(), 0);
        QCOMPARE(read.json().value("masterKeyId").toString(), SiteJob().masterKeyId);
        const auto dumped = kavrel::card::ReadDumpFile("issued.json", DumpFormat::Json);
        QVERIFY(dumped.ok());
        QCOMPARE(dumped.value().bytes().mid(16), ExpectedCard(NumberedUid(3), Employees[2], 2).mid(16));

        QVERIFY(cli({"issue", "manifest", "badges", "manifest.csv"}).exitCode == 0);
        const CliRun json = cli({"--json", "records", "list"});
        QVERIFY(json.out.contains(SiteJob().masterKeyId.toUtf8()));
        QVERIFY2(!holdsTheKey(printed), printed.constData());
        for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            if (!path.endsWith(".key"))
                QVERIFY2(!holdsTheKey(FileBytes(path)), qPrintable(path));
        }
    }

    // A card that the job does not issue is named with why, and nothing
    // is written to it; the batch goes on until Ctrl+C.
    void aCardNotIssuedIsNamed_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<QString>("line");
        QTest::newRow("a card with data")
            << 13 << false
            << "C0DE0001 skipped: card C0DE0001 holds data: block 13 holds 42424242424242424242424242424242; not "
               "issued (--overwrite issues it over that)";
        QTest::newRow("a revoked card") << 0 << true << "C0DE0001 skipped: card C0DE0001 was revoked on ";
    }
    void aCardNotIssuedIsNamed()
    {
        QFETCH(int, block);
        QFETCH(bool, revoked);
        QFETCH(QString, line);
        if (revoked)
            QCOMPARE(cli({"records", "revoke", "C0DE0001", "--reason", "stolen"}).exitCode, 0);
        QByteArray image = Card(NumberedUid(1)).image();
        if (block > 0)
            image.replace(block * 16, 16, QByteArray(16, '\x42'));
        CountingEmulator reader(cardFrom(image));
        QVERIFY(reader.started());
        reader.server().setCardPresent(false);
        BatchProcess batch(batchIssue(reader));
        const QList<QByteArray> lines = layCards(batch, reader, {cardFrom(image)});
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(line.toUtf8()), lines[0].constData());
        ::kill(pid_t(batch.pid()), SIGINT);
        const CliRun ended = batch.finish();
        QCOMPARE(ended.exitCode, 0);
        QVERIFY2(ended.out.contains("batch: done 0, failed 0, skipped 1; stopped: interrupted"), ended.out.constData());
        QCOMPARE(reader.writeRequests(), 0);
        QVERIFY(cli({"issue", "status", "badges"}).out.startsWith("job badges: 3 rows: 3 queued"));
    }

    // --overwrite issues a card over the data it holds.
    void overwriteIssuesACardWithData()
    {
        QByteArray image = Card(NumberedUid(1)).image();
        image.replace(13 * 16, 16, QByteArray(16, '\x42'));
        CountingEmulator reader(cardFrom(image));
        QVERIFY(reader.started());
        const CliRun run = RunCli(batchIssue(reader, {"--overwrite", "--count", "1"}));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("row 0 of job badges; 8 blocks written"), run.out.constData());
        QCOMPARE(BlocksOtherThan(reader.server(), ExpectedCard(NumberedUid(1), Employees[0], 0)), QList<int>());
    }

    // Once every row is issued the batch ends by itself, saying so.
    void theBatchEndsWhenNoRowIsLeft()
    {
        CountingEmulator reader(Card(NumberedUid(1)));
        QVERIFY(reader.started());
        reader.server().setCardPresent(false);
        BatchProcess batch(batchIssue(reader));
        const QList<QByteArray> lines = layCards(
            batch, reader, {Card(NumberedUid(1)), Card(NumberedUid(2)), Card(NumberedUid(3)), Card(NumberedUid(4))});
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[3],
                 QByteArray("C0DE0004 skipped: job badges has no row left for card C0DE0004: every row is "
                            "issued or another card's; not issued"));
        const CliRun ended = batch.finish();
        QCOMPARE(ended.exitCode, 0);
        QVERIFY2(ended.out.contains("batch: done 3, failed 0, skipped 1; stopped: no row of the job is left for card "
                                    "C0DE0004: every row is issued or another card's"),
                 ended.out.constData());
    }

    // What the job cannot run with is refused before the reader is sent
    // anything, exit status 2.
    void refusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("a master key file others may read")
            << QStringList{"OPEN"}
            << "master key file site.key: others than its owner may read or change it (mode 0644)";
        QTest::newRow("the master key file not where the fields name it")
            << QStringList{"ELSEWHERE"}
            << "master key file site.key: cannot be read: No such file or directory (the job's fields name site.key, a "
               "relative name taken from the current folder); name the job's master key file with --master-key FILE";
        QTest::newRow("another job's master key")
            << QStringList{"--master-key", "other.key"}
            << "master key file other.key holds master key a8faed6a; job badges was made with master key "
                + SiteJob().masterKeyId;
        QTest::newRow("no such job") << QStringList{"JOB", "badgez"} << "there is no issue job badgez";
        QTest::newRow("records off") << QStringList{"--records", "none"} << "records are off";
        QTest::newRow("--repeat")
            << QStringList{"--repeat"}
            << "unknown option --repeat here: it belongs to batch restore and batch dump, not to batch issue (a card "
               "gets one row of a job";
    }
    void refusedBeforeAnythingIsSent()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        CountingEmulator reader(Card(NumberedUid(1)));
        QVERIFY(reader.started());
        QStringList command = batchIssue(reader);
        if (arguments.first() == "OPEN") {
            QVERIFY(QFile::setPermissions("site.key",
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther));
        } else if (arguments.first() == "ELSEWHERE") {
            QVERIFY(QDir().mkpath("elsewhere") && QDir::setCurrent("elsewhere"));
        } else if (arguments.first() == "JOB") {
            command.last() = arguments.last();
        } else if (arguments.first() == "--records") {
            command[1] = arguments.last();
        } else {
            QVERIFY(WriteFileBytes("other.key", "00112233445566778899AABBCCDDEEFF")
                    && QFile::setPermissions("other.key", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            command += arguments;
        }
        const CliRun run = RunCli(command);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(said.toUtf8()), run.err.constData());
        QVERIFY2(!holdsTheKey(run.out + run.err), run.err.constData());
        QVERIFY2(reader.requests() == 0, reader.requestBodies().join(' ').left(300).constData());
    }
};

QTEST_GUILESS_MAIN(CliBatchIssueTest)
#include "tst_cli_batch_issue.moc"
