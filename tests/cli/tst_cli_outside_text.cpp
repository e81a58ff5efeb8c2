#include "link/Frame.h"
#include "tests/support/CliRunner.h"
#include "tests/support/EmulatedCard.h"
#include "tests/support/PtyPeer.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using kavrel::link::ReplyFrame;

namespace {

// Every file under folder, by its path from there.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// A byte a terminal takes as control rather than text: anything below a
// space but the line end, and DEL.
bool holdsControlBytes(const QByteArray &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F; });
}

} // namespace

// Text from outside the tool (a reader's card ID and serial number, names on
// the command line) against the files, the store and the terminal: a card ID
// that is not hexadecimal names no file and no record, and what reaches the
// terminal has its control characters escaped.
class CliOutsideTextTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void aCardIdThatIsNotHexadecimalIsRefused_data()
    {
        QTest::addColumn<QByteArray>("cardId"); // positions 5-12 of the G reply
        QTest::newRow("a path out of the folder") << QByteArray("../../AB");
        QTest::newRow("a path into a folder") << QByteArray("1A2B/C4D");
        QTest::newRow("letters") << QByteArray("ZZZZZZZZ");
        QTest::newRow("CSV and quotes") << QByteArray("1A,B\"C4D");
        QTest::newRow("escape sequence") << QByteArray("\x1B[31mABC");
    }
    void aCardIdThatIsNotHexadecimalIsRefused()
    {
        QFETCH(QByteArray, cardId);
        // The tool runs two folders down, so a name with "../.." would land
        // in the case's folder; the template and the store lie there too.
        const QString folder = dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        const QString work = folder + "/work/inner";
        QVERIFY(QDir().mkpath(work) && QDir().mkpath(folder + "/dumps"));
        const QString store = "sqlite:" + folder + "/records.sqlite";
        QFile template_(folder + "/template.bin");
        QVERIFY(template_.open(QIODevice::WriteOnly) && template_.write(patternedImage()) == 4096);
        template_.close();
        const QStringList before = filesUnder(folder);

        PtyPeer peer;
        const QList<QStringList> commands{{"uid"},
                                          {"dump"},
                                          {"batch", "dump", "--dir", folder + "/dumps", "--count", "1"},
                                          {"batch", "restore", folder + "/template.bin", "--count", "1"}};
        for (const QStringList &command : commands) {
            for (const bool json : {false, true}) {
                // The S that brings the line in step, a batch's S and V that
                // name the reader in its records, then the G that names the card.
                const qsizetype requests = peer.requests().size();
                const QList<QByteArray> replies = command.first() == "batch"
                    ? QList<QByteArray>{"SM1000001", "SM1000001", "VKAVREL-M1 SIM1.0", "G00" + cardId}
                    : QList<QByteArray>{"SM1000001", "G00" + cardId};
                for (const QByteArray &reply : replies)
                    peer.queue({ReplyFrame(reply)});
                QProcess process;
                process.setWorkingDirectory(work);
                StartCli(process,
                         QStringList{"--port", peer.slavePath(), "--records", store}
                             + (json ? QStringList{"--json"} : QStringList{}) + command);
                const CliRun run = FinishCli(process);
                const QByteArray said = run.out + run.err;
                QVERIFY2(run.exitCode == 1, qPrintable(command.join(' ') + ": " + said));
                QVERIFY2(said.contains("does not hold a card ID of 8 hexadecimal digits"), said.constData());
                QVERIFY2(!holdsControlBytes(said), said.toHex(' ').constData());
                if (json)
                    QVERIFY2(!run.json().value("errors").toArray().isEmpty(), run.out.constData());
                // Nothing more went to the reader: no read, no write.
                QCOMPARE(peer.requests().size(), requests + replies.size());
            }
        }
        QStringList after = filesUnder(folder);
        after.removeIf([](const QString &file) { return file.startsWith(QStringLiteral("records.sqlite")); });
        QCOMPARE(after, before);
        const CliRun list = RunCli({"--json", "--records", store, "records", "list"});
        QCOMPARE(list.exitCode, 0);
        QCOMPARE(list.json().value("records").toArray().size(), 0);
    }

    // A reply of the right length and status whose data is not hexadecimal
    // is a failed read with its cause, never data.
    void aBlockThatIsNotHexadecimalIsAFailedRead_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("cause");
        const QByteArray good(32, '0');
        const QByteArray garbled(32, 'Z');
        QTest::newRow("read") << QStringList{"read", "4"} << "H00" + garbled
                              << QString(
                                     "The reply to H60 for block 4 does not hold a block of 32 hexadecimal digits at "
                                     "positions 5-36: H00************ZZZZZZZZ************");
        QTest::newRow("value read") << QStringList{"value", "read", "4"} << "H00" + garbled
                                    << QString("does not hold a block of 32 hexadecimal digits");
        QTest::newRow("read-sector") << QStringList{"read-sector", "1"} << "N00" + good + good + garbled
                                     << QString::fromLatin1("The reply to N60 for sector 1 does not hold 3 blocks "
                                                            "of 32 hexadecimal digits at positions 5-100: N00"
                                                            + good + good + garbled);
        QTest::newRow("read-sectors") << QStringList{"read-sectors", "1", "2"}
                                      << "O00" + good + garbled + good + good + good + good
                                      << QString("The reply to O60 for sectors 1-2 does not hold 6 blocks of 32 "
                                                 "hexadecimal digits at positions 5-196");
    }
    void aBlockThatIsNotHexadecimalIsAFailedRead()
    {
        QFETCH(QStringList, command);
        QFETCH(QByteArray, reply);
        QFETCH(QString, cause);
        PtyPeer peer;
        for (const bool json : {false, true}) {
            // The S that brings the line in step, the G that names the card, the read.
            for (const QByteArray &answer : {QByteArray("SM1000001"), QByteArray("G001A2B3C4D"), reply})
                peer.queue({ReplyFrame(answer)});
            const CliRun run = RunCli(QStringList{"--port", peer.slavePath()}
                                      + (json ? QStringList{"--json"} : QStringList{}) + command);
            QVERIFY2(run.exitCode == 1, run.out + run.err);
            QVERIFY2(QString::fromUtf8(json ? run.out : run.err).contains(cause), run.out + run.err);
            if (json)
                QVERIFY2(!run.json().contains("data") && !run.json().contains("sectors"), run.out.constData());
            else
                QCOMPARE(run.out, QByteArray("card 1A2B3C4D\n"));
        }
    }

    void theModuleTestsReadStepFailsOnABlockThatIsNotHexadecimal()
    {
        PtyPeer peer;
        // The S that brings the line in step, the link's S, the version's V,
        // the detect step's twenty G, then the read step's first H60.
        QList<QByteArray> replies{"SM1000001", "SM1000001", "VKAVREL-M1 SIM1.0"};
        for (int i = 0; i < 20; ++i)
            replies.append("G001A2B3C4D");
        replies.append("H00" + QByteArray(32, 'Z'));
        for (const QByteArray &reply : replies)
            peer.queue({ReplyFrame(reply)});
        const CliRun run = RunCli({"--port", peer.slavePath(), "--records", "none", "selftest"});
        QVERIFY2(run.exitCode == 1, run.out + run.err);
        const QList<QByteArray> lines = run.out.split('\n');
        QVERIFY2(lines.size() > 3 && lines[3].startsWith("FAIL read: ")
                     && lines[3].contains("does not hold a block of 32 hexadecimal digits"),
                 run.out.constData());
    }

    void theReadersTextIsShownEscaped()
    {
        PtyPeer peer;
        // The S that brings the line in step, info's S and V.
        const QByteArray serial = ReplyFrame("SM1\x1B[2J00");
        for (const QByteArray &reply : {serial, serial, ReplyFrame("VKAVREL\x07M1\x1B[31mS1")})
            peer.queue({reply});
        const CliRun run = RunCli({"--port", peer.slavePath(), "info"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("serial number: M1\\x1B[2J00\nversion: KAVREL\\x07M1\\x1B[31mS1\n"));
    }
};

QTEST_GUILESS_MAIN(CliOutsideTextTest)
#include "tst_cli_outside_text.moc"
