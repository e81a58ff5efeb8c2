#include "card/DumpFile.h"
#include "card/FactoryCard.h"
#include "issuing/KeyDiversification.h"
#include "issuing/MasterKeyFile.h"
#include "records/RecordStore.h"
#include "tests/issuing/SiteFields.h"
#include "tests/support/BatchProcess.h"
#include "tests/support/CliRunner.h"
#include "tests/support/EmulatedCard.h"
#include "tests/support/FileLines.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::FactoryCard;
using kavrel::issuing::DiversifiedKey;
using kavrel::issuing::KeyType;
using kavrel::issuing::MasterKey;
using kavrel::issuing::MasterKeyId;
using kavrel::records::RecordStore;
using kavrel::records::RowTaking;
using kavrel::records::StoreUrl;
using kavrel::result::Result;
using kavrel::sim::Card;

namespace {

// A master key no other text of a run could hold by chance.
const QByteArray MasterDigits("5A17C0DE9E3779B97F4A7C15F39CC060");

const QByteArray Cards("employee,balance\nAnn Smith,2500\nBob Jones,0\n\"Lee, Chris\",-120\n");

QString masterKeyId()
{
    return MasterKeyId(*MasterKey::FromHex(MasterDigits));
}

bool writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    return WriteFileBytes(path, bytes) && QFile::setPermissions(path, permissions);
}

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

// kavrel-m1-cli issue (create, status, list, release, reissue, manifest),
// records revoke and hotlist, and keys --diversify: their words and exit
// statuses, files that do not fit refused with nothing made, and the master
// key's digits nowhere in what a run prints or writes.
class CliIssueTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int stores = 0;

    // A folder of its own with the job's files: the template, the fields
    // file, the cards' table and the master key file beside it; empty when
    // they could not be written.
    QString jobFolder()
    {
        const QString folder = dir.filePath(QStringLiteral("job-%1").arg(++stores));
        QDir().mkpath(folder);
        const bool made
            = WriteDumpFile(folder + "/master.json", FactoryCard(QByteArray::fromHex("1A2B3C4D")), DumpFormat::Json)
                  .ok()
            && writeFile(folder + "/fields.json", SiteFields, OwnerOnly)
            && writeFile(folder + "/cards.csv", Cards, OwnerOnly)
            && writeFile(folder + "/site.key", MasterDigits + '\n', OwnerOnly);
        return made ? folder : QString();
    }

    static QString storeOf(const QString &folder) { return "sqlite:" + folder + "/store/records.sqlite"; }

    static CliRun cli(const QString &folder, const QStringList &arguments)
    {
        return RunCli(QStringList{"--records", storeOf(folder), "--station", "station-A", "--operator", "alice"}
                      + arguments);
    }

    static CliRun create(const QString &folder, const QStringList &more)
    {
        return cli(folder,
                   QStringList{"issue", "create", "badges", "--template", folder + "/master.json", "--fields",
                               folder + "/fields.json"}
                       + more);
    }

    static std::unique_ptr<RecordStore> openStore(const QString &folder)
    {
        Result<std::unique_ptr<RecordStore>> store = RecordStore::Open(StoreUrl::Parse(storeOf(folder)).value());
        return store.ok() ? std::move(store).value() : nullptr;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void aJobIsMadeAndCounted()
    {
        const QString folder = jobFolder();
        QVERIFY(!folder.isEmpty());
        const CliRun made = create(folder, {"--data", folder + "/cards.csv"});
        QVERIFY2(made.exitCode == 0, made.err.constData());
        QCOMPARE(made.out.trimmed(),
                 QString("job badges made with 3 rows from %1/cards.csv: template %1/master.json; columns employee, "
                         "balance; keys diversified from master key %2")
                     .arg(folder, masterKeyId())
                     .toUtf8());

        const CliRun again = create(folder, {"--data", folder + "/cards.csv"});
        QCOMPARE(again.exitCode, 2);
        QVERIFY2(again.err.contains("there is a job badges already (made on "), again.err.constData());
        QVERIFY2(again.err.contains(" at station-A by alice); give this one another name"), again.err.constData());

        const CliRun status = cli(folder, {"issue", "status", "badges"});
        QCOMPARE(status.exitCode, 0);
        QVERIFY2(status.out.startsWith("job badges: 3 rows: 3 queued, 0 being issued, 0 issued, 0 failed, 0 revoked\n"
                                       "made on "),
                 status.out.constData());
        const QJsonObject json = cli(folder, {"--json", "issue", "status", "badges"}).json();
        QCOMPARE(json.value("queued").toInt(), 3);
        QCOMPARE(json.value("masterKeyId").toString(), masterKeyId());
        QCOMPARE(json.value("template").toString(), folder + "/master.json");

        const CliRun list = cli(folder, {"issue", "list"});
        QCOMPARE(list.exitCode, 0);
        QVERIFY2(list.out.startsWith("badges: 3 rows: 3 queued"), list.out.constData());
        QCOMPARE(list.out.count('\n'), 1);

        const CliRun unknown = cli(folder, {"issue", "status", "badgez"});
        QCOMPARE(unknown.exitCode, 2);
        QVERIFY2(unknown.err.contains("there is no issue job badgez; issue list names the jobs"),
                 unknown.err.constData());
        const CliRun off = RunCli({"--records", "none", "issue", "list"});
        QCOMPARE(off.exitCode, 2);
        QVERIFY2(off.err.contains("card issuing keeps its jobs in the records store"), off.err.constData());
    }

    // Everything a job takes is read and checked before the store is
    // opened: a fault names the file and why, and no store, job or row is
    // made.
    void whatDoesNotFitMakesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("why");
        const int owner = int(OwnerOnly);
        const int others = int(OwnerOnly | QFileDevice::ReadOther);
        const int group = int(OwnerOnly | QFileDevice::ReadGroup);
        const QStringList table{"--data", "cards.csv"};
        QTest::newRow("a key file others may read") << "site.key" << MasterDigits << others << table
                                                    << "others than its owner may read or change it (mode 0604)";
        QTest::newRow("a key file the group may read") << "site.key" << MasterDigits << group << table
                                                       << "others than its owner may read or change it (mode 0640)";
        QTest::newRow("a key file short of a digit")
            << "site.key" << MasterDigits.left(31) << owner << table << "31 hexadecimal digits; a master key is 32";
        QTest::newRow("a value that is no number")
            << "cards.csv" << QByteArray("employee,balance\nAnn,1\nBob,12x\n") << owner << table
            << "cards.csv:3: row 1: column balance: \"12x\" is not a whole number";
        QTest::newRow("a name too long")
            << "cards.csv" << QByteArray("employee,balance\nAnnabel Smithfield,1\n") << owner << table
            << "cards.csv:2: row 0: column employee: \"Annabel Smithfield\" has 18 characters; the field holds 16";
        QTest::newRow("a column missing") << "cards.csv" << QByteArray("employee,saldo\nAnn,1\n") << owner << table
                                          << "fields.json takes column balance, which";
        QTest::newRow("a column named as the manifest's own")
            << "cards.csv" << QByteArray("employee,balance,uid\nAnn,1,04\n") << owner << table
            << "column uid has a name the manifest gives a field of its own";
        QTest::newRow("a row short of a field") << "cards.csv" << QByteArray("employee,balance\nAnn\n") << owner
                                                << table << "cards.csv:2: 1 fields where the header names 2";
        QTest::newRow("a fields file that is no JSON")
            << "fields.json" << QByteArray("{\"fields\": [") << owner << table << "fields.json:1: not valid JSON";
        QTest::newRow("a field beyond its block")
            << "fields.json"
            << QByteArray(R"({"fields": [{"block": "1:0", "offset": 8, "length": 16, "encoding": "ascii", )"
                          R"("from": "employee"}]})")
            << owner << table << "fields[0].length: 16 is not a whole number from 1 to 8";
        QTest::newRow("a count where the fields take columns")
            << "cards.csv" << Cards << owner << QStringList{"--count", "3"} << "rows made by a count have no columns";
        QTest::newRow("no rows") << "cards.csv" << Cards << owner << QStringList() << "a job needs its rows";
        QTest::newRow("a template that does not know a field's block")
            << "master.json" << QByteArray() << owner << table
            << "master.json: bytes 4-15 of 1:1 (block 5) are unknown in the template, and no field fills them";
    }
    void whatDoesNotFitMakesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        QFETCH(int, mode);
        QFETCH(QStringList, rows);
        QFETCH(QString, why);
        const QString folder = jobFolder();
        QVERIFY(!folder.isEmpty());
        if (file == "master.json") {
            CardImage partial = FactoryCard(QByteArray::fromHex("1A2B3C4D"));
            partial.forget(5, 4, 12);
            QVERIFY(WriteDumpFile(folder + "/master.json", partial, DumpFormat::Json).ok());
        } else {
            QVERIFY(writeFile(folder + "/" + file, contents, QFileDevice::Permissions(mode)));
        }
        if (rows.size() == 2 && rows.first() == "--data")
            rows.last() = folder + "/" + rows.last();
        const CliRun refused = create(folder, rows);
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains(why.toUtf8()), refused.err.constData());
        QVERIFY2(!refused.err.contains(MasterDigits.left(31)), refused.err.constData());
        QVERIFY(!QFileInfo::exists(folder + "/store"));
    }

    // A row is released from a card that was not issued, and the row of a
    // card revoked since is issued again; the manifest names both cards.
    void rowsAreReleasedAndReissued()
    {
        const QString folder = jobFolder();
        QVERIFY(!folder.isEmpty());
        QCOMPARE(create(folder, {"--data", folder + "/cards.csv"}).exitCode, 0);
        {
            const auto store = openStore(folder);
            QVERIFY(store);
            const Result<RowTaking> first = store->takeIssueRow("badges", "0D000001", "station-B", "bob");
            QVERIFY(first.ok() && store->finishIssueRow("badges", first.value().row, true).ok());
            QVERIFY(store->takeIssueRow("badges", "0D000002", "station-B", "bob").ok());
        }

        const CliRun released = cli(folder, {"issue", "release", "badges", "0D000002"});
        QCOMPARE(released.exitCode, 0);
        QCOMPARE(released.out,
                 QByteArray("row 1 of job badges released from card 0D000002: queued for the next card\n"));
        const CliRun issued = cli(folder, {"issue", "release", "badges", "0D000001"});
        QCOMPARE(issued.exitCode, 2);
        QVERIFY2(issued.err.contains("row 0 of job badges was issued to card 0D000001, so it is not released"),
                 issued.err.constData());
        QCOMPARE(cli(folder, {"issue", "release", "badges", "0D00000"}).exitCode, 2);

        const CliRun notRevoked = cli(folder, {"issue", "reissue", "badges", "0"});
        QCOMPARE(notRevoked.exitCode, 2);
        QVERIFY2(notRevoked.err.contains("which is not revoked; revoke the card first (records revoke 0D000001 "
                                         "--reason TEXT)"),
                 notRevoked.err.constData());
        QCOMPARE(cli(folder, {"records", "revoke", "0D000001", "--reason", "lost"}).exitCode, 0);
        const CliRun reissued = cli(folder, {"issue", "reissue", "badges", "0"});
        QCOMPARE(reissued.exitCode, 0);
        QCOMPARE(reissued.out,
                 QByteArray("row 0 of job badges re-issued as row 3: queued for a new card with the "
                            "same values and sequence number\n"));
        QVERIFY(cli(folder, {"issue", "status", "badges"})
                    .out.startsWith("job badges: 4 rows: 3 queued, 0 being "
                                    "issued, 0 issued, 0 failed, 1 revoked"));

        const QString csv = folder + "/manifest.csv";
        const CliRun manifest = cli(folder, {"issue", "manifest", "badges", csv});
        QCOMPARE(manifest.exitCode, 0);
        QCOMPARE(manifest.out, QString("4 rows of job badges written to %1\n").arg(csv).toUtf8());
        const QList<QByteArray> lines = FileLines(csv);
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(0),
                 QByteArray("row,employee,balance,sequence,uid,station,operator,time,outcome,keyId,"
                            "reissues,revokedUid"));
        QVERIFY2(lines.at(1).startsWith("0,Ann Smith,2500,1000,0D000001,station-B,bob,"), lines.at(1).constData());
        QVERIFY2(lines.at(1).endsWith(",revoked," + masterKeyId().toUtf8() + ",,"), lines.at(1).constData());
        QCOMPARE(lines.at(3), "2,\"Lee, Chris\",-120,1002,,,,,queued," + masterKeyId().toUtf8() + ",,");
        QCOMPARE(lines.at(4), "3,Ann Smith,2500,1000,,,,,queued," + masterKeyId().toUtf8() + ",0,0D000001");

        const CliRun jsonLines = cli(folder, {"issue", "manifest", "badges", "-"});
        QCOMPARE(jsonLines.exitCode, 0);
        const QList<QByteArray> objects = jsonLines.out.trimmed().split('\n');
        QCOMPARE(objects.size(), 4);
        QCOMPARE(QJsonDocument::fromJson(objects.at(3)).object().value("revokedUid").toString(), QString("0D000001"));
        QVERIFY2(jsonLines.err.contains("4 rows of job badges written to standard output"), jsonLines.err.constData());
        QCOMPARE(cli(folder, {"--json", "issue", "manifest", "badges", "-"}).exitCode, 2);
        const CliRun noFormat = cli(folder, {"issue", "manifest", "badges", folder + "/manifest.txt"});
        QCOMPARE(noFormat.exitCode, 2);
        QVERIFY2(noFormat.err.contains("a manifest is written to .csv or .jsonl"), noFormat.err.constData());
    }

    void revokedCardsAndTheHotList()
    {
        const QString folder = jobFolder();
        QVERIFY(!folder.isEmpty());
        const CliRun revoked = cli(folder, {"records", "revoke", "0d000031", "--reason", "lost, on the bus"});
        QCOMPARE(revoked.exitCode, 0);
        QCOMPARE(revoked.out,
                 QByteArray("card 0D000031 revoked: lost, on the bus; no job or batch restore issues it again\n"));
        const CliRun twice = cli(folder, {"records", "revoke", "0D000031", "--reason", "stolen"});
        QCOMPARE(twice.exitCode, 2);
        QVERIFY2(twice.err.contains("card 0D000031 was revoked on ")
                     && twice.err.contains("by alice: lost, on the "
                                           "bus; nothing changed"),
                 twice.err.constData());
        QCOMPARE(cli(folder, {"records", "revoke", "0D00003", "--reason", "lost"}).exitCode, 2);
        const CliRun unprintable = cli(folder, {"records", "revoke", "0D000032", "--reason", "lost\x1b[2J"});
        QCOMPARE(unprintable.exitCode, 2);
        QVERIFY2(unprintable.err.contains("--reason: character 5 is \\x1B"), unprintable.err.constData());
        QCOMPARE(cli(folder, {"records", "revoke", "0D000033", "--reason", "returned"}).exitCode, 0);

        const QString csv = folder + "/hotlist.csv";
        const CliRun written = cli(folder, {"records", "hotlist", csv});
        QCOMPARE(written.exitCode, 0);
        QCOMPARE(written.out, QString("2 revoked cards written to %1\n").arg(csv).toUtf8());
        const QList<QByteArray> lines = FileLines(csv);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QByteArray("uid,revokedAt,reason,station,operator"));
        QVERIFY2(lines.at(1).startsWith("0D000031,20") && lines.at(1).endsWith(",\"lost, on the bus\",station-A,alice"),
                 lines.at(1).constData());
        const CliRun out = cli(folder, {"records", "hotlist", "-"});
        QCOMPARE(out.exitCode, 0);
        QCOMPARE(QJsonDocument::fromJson(out.out.split('\n').at(1)).object().value("reason").toString(),
                 QString("returned"));
    }

    // A revoked card laid on a batch restore is skipped, named as revoked,
    // and nothing is written to it.
    void aBatchRestoreSkipsARevokedCard()
    {
        const QString folder = jobFolder();
        QVERIFY(!folder.isEmpty());
        QCOMPARE(cli(folder, {"records", "revoke", "0D000077", "--reason", "stolen"}).exitCode, 0);
        const QByteArray image = patternedImage();
        QVERIFY(WriteDumpFile(folder + "/template.json", *CardImage::FromBytes(image), DumpFormat::Json).ok());
        CountingEmulator reader{Card(QByteArray::fromHex("0D000077"))};
        QVERIFY(reader.started());
        BatchProcess batch({"--records", storeOf(folder), "--port", reader.path(), "batch", "restore", "--count", "1",
                            folder + "/template.json"});
        const QByteArray line = batch.nextLine();
        QVERIFY2(line.startsWith("0D000077 skipped: card 0D000077 was revoked on "), line.constData());
        QVERIFY2(line.endsWith(": stolen; skipped: a revoked card is never issued"), line.constData());
        QCOMPARE(DataBlocksLike(reader.server(), image), 0);
        ::kill(pid_t(batch.pid()), SIGINT);
        QCOMPARE(batch.finish().exitCode, 0);
    }

    void keysOfOneCard_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<int>("sector");
        QTest::addColumn<QString>("system");
        QTest::newRow("the site's system") << "1A2B3C4D" << 1 << "4B41";
        QTest::newRow("no system") << "1A2B3C4D" << 2 << "";
        QTest::newRow("a 7-byte UID, the last sector") << "04112233445566" << 39 << "00112233445566778899AABBCCDDEEFF";
    }
    void keysOfOneCard()
    {
        QFETCH(QString, uid);
        QFETCH(int, sector);
        QFETCH(QString, system);
        const QString folder = jobFolder();
        QVERIFY(!folder.isEmpty());
        QStringList arguments{"--json", "keys", "--diversify", folder + "/site.key",
                              "--uid",  uid,    "--sector",    QString::number(sector)};
        if (!system.isEmpty())
            arguments << "--system" << system;
        const CliRun run = RunCli(arguments);
        QCOMPARE(run.exitCode, 0);
        const MasterKey master = *MasterKey::FromHex(MasterDigits);
        const QByteArray uidBytes = QByteArray::fromHex(uid.toLatin1());
        const QByteArray systemBytes = QByteArray::fromHex(system.toLatin1());
        QCOMPARE(run.json().value("keyA").toString().toLatin1(),
                 DiversifiedKey(master, uidBytes, sector, KeyType::A, systemBytes).hex());
        QCOMPARE(run.json().value("keyB").toString().toLatin1(),
                 DiversifiedKey(master, uidBytes, sector, KeyType::B, systemBytes).hex());
        QCOMPARE(run.json().value("masterKeyId").toString(), masterKeyId());
        const CliRun text = RunCli(arguments.mid(1));
        QCOMPARE(text.out,
                 QStringLiteral("card %1, sector %2, system %3, master key %4: key A %5, key B %6\n")
                     .arg(uid)
                     .arg(sector)
                     .arg(system.isEmpty() ? "none" : system, masterKeyId(), run.json().value("keyA").toString(),
                          run.json().value("keyB").toString())
                     .toUtf8());
    }

    void keysRefusedBeforeAnyReader_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("why");
        QTest::newRow("a UID without the key")
            << QStringList{"--uid", "1A2B3C4D", "--sector", "1"} << "--uid requires --diversify";
        QTest::newRow("no sector") << QStringList{"--diversify", "KEY", "--uid", "1A2B3C4D"}
                                   << "--diversify requires --sector";
        QTest::newRow("a UID of 7 digits") << QStringList{"--diversify", "KEY", "--uid", "1A2B3C4", "--sector", "1"}
                                           << "--uid 1A2B3C4: a card's UID is 8 or 14 hexadecimal digits";
        QTest::newRow("an odd system") << QStringList{"--diversify", "KEY", "--uid",    "1A2B3C4D",
                                                      "--sector",    "1",   "--system", "4B4"}
                                       << "--system: 3 hexadecimal digits";
        QTest::newRow("a key file others may read")
            << QStringList{"--diversify", "OPEN", "--uid", "1A2B3C4D", "--sector", "1"} << "(mode 0644)";
    }
    void keysRefusedBeforeAnyReader()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, why);
        const QString folder = jobFolder();
        QVERIFY(!folder.isEmpty());
        QVERIFY(
            writeFile(folder + "/open.key", MasterDigits, OwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        arguments.replaceInStrings(QRegularExpression("^KEY$"), folder + "/site.key");
        arguments.replaceInStrings(QRegularExpression("^OPEN$"), folder + "/open.key");
        const CliRun run = RunCli(QStringList{"--port", folder + "/no-reader", "keys"} + arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(why.toUtf8()), run.err.constData());
    }

    // Every line a run prints and every file it leaves (the store, the
    // manifest, the hot list) holds the master key's id at most, never its
    // digits or its bytes.
    void theMasterKeyAppearsNowhere()
    {
        const QString folder = jobFolder();
        QVERIFY(!folder.isEmpty());
        QByteArray printed;
        const auto run = [&](const QStringList &arguments) {
            for (const bool json : {false, true}) {
                const CliRun done = cli(folder, json ? QStringList{"--json"} + arguments : arguments);
                printed += done.out + done.err;
            }
        };
        run({"issue", "create", "badges", "--template", folder + "/master.json", "--fields", folder + "/fields.json",
             "--data", folder + "/cards.csv"});
        {
            const auto store = openStore(folder);
            QVERIFY(store);
            const Result<RowTaking> taken = store->takeIssueRow("badges", "1A2B3C4D", "station-A", "alice");
            QVERIFY(taken.ok() && store->finishIssueRow("badges", taken.value().row, true).ok());
        }
        run({"issue", "status", "badges"});
        run({"issue", "list"});
        run({"records", "revoke", "1A2B3C4D", "--reason", "lost"});
        run({"issue", "reissue", "badges", "0"});
        run({"issue", "manifest", "badges", folder + "/manifest.csv"});
        run({"issue", "manifest", "badges", folder + "/manifest.jsonl"});
        run({"issue", "manifest", "badges", "-"});
        run({"records", "hotlist", folder + "/hotlist.csv"});
        run({"records", "list"});
        run({"keys", "--diversify", folder + "/site.key", "--uid", "1A2B3C4D", "--sector", "1", "--system", "4B41"});
        QVERIFY(writeFile(folder + "/open.key", MasterDigits, OwnerOnly | QFileDevice::ReadOther));
        run({"keys", "--diversify", folder + "/open.key", "--uid", "1A2B3C4D", "--sector", "1"});
        QVERIFY(writeFile(folder + "/open.key", MasterDigits + "0", OwnerOnly));
        run({"keys", "--diversify", folder + "/open.key", "--uid", "1A2B3C4D", "--sector", "1"});
        QVERIFY(printed.contains(masterKeyId().toUtf8()));

        const QByteArray key = QByteArray::fromHex(MasterDigits);
        const auto holdsTheKey = [&](const QByteArray &bytes) {
            return bytes.contains(key) || bytes.toUpper().contains(MasterDigits.left(16))
                || bytes.toUpper().contains(MasterDigits.mid(16));
        };
        QVERIFY2(!holdsTheKey(printed), printed.constData());
        QStringList files;
        for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            if (path.endsWith(".key"))
                continue;
            files << QFileInfo(path).fileName();
            QVERIFY2(!holdsTheKey(FileBytes(path)), qPrintable(path));
        }
        for (const char *made : {"records.sqlite", "manifest.csv", "manifest.jsonl", "hotlist.csv"})
            QVERIFY2(files.contains(made), qPrintable(files.join(", ")));
    }
};

QTEST_GUILESS_MAIN(CliIssueTest)
#include "tst_cli_issue.moc"
