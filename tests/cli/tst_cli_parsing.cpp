#include "card/DumpFile.h"
#include "tests/support/CliRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::DumpFormatNamed;
using kavrel::card::DumpLoad;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(KAVREL_CLI_FIXTURES "/") + name;
}

// A device path no reader can be at: a command that gets as far as opening
// the port ends with the status 3 and names it.
const QString NoDevice = QStringLiteral("/nonexistent/ttyKAVREL");

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

CardImage fixtureImage()
{
    return ParseDump(fileContents(fixture("show.mct")), DumpFormat::Mct, "show.mct").value();
}

QString errorsOf(const CliRun &run)
{
    QStringList errors;
    for (const QJsonValue &error : run.json().value("errors").toArray())
        errors.append(error.toString());
    return errors.join('\n');
}

} // namespace

class CliParsing : public QObject {
    Q_OBJECT

    // The program refuses the arguments with the usage status and error, on
    // standard error and, with --json, in the document.
    void saysUsageError(const QStringList &arguments, const QString &error)
    {
        const CliRun run = RunCli(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(error.toUtf8()), run.err.constData());
        QVERIFY(run.out.isEmpty());
        const CliRun json = RunCli(QStringList{"--json"} + arguments);
        QCOMPARE(json.exitCode, 2);
        QVERIFY2(errorsOf(json).contains(error), json.out.constData());
    }

private slots:
    // Shared options after the subcommand act as before it, at every level.
    void optionsAfterTheSubcommand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("show: --json after FILE") << QStringList{"show", fixture("show.mct"), "--json"} << 0 << "";
        QTest::newRow("dump: --key and --port after")
            << QStringList{"dump", "--key", "FFFFFFFFFFFF", "--port", NoDevice, "--json"} << 3 << NoDevice;
        QTest::newRow("value read: --port after")
            << QStringList{"value", "read", "1:0", "--port", NoDevice, "--json"} << 3 << NoDevice;
        QTest::newRow("ports assign: --json after")
            << QStringList{"ports", "assign", "21", "/dev/null", "--json"} << 2 << "21";
        QTest::newRow("batch restore: --port after")
            << QStringList{"batch", "restore", fixture("show.mct"), "--count", "1", "--port", NoDevice, "--json"} << 3
            << NoDevice;
    }
    void optionsAfterTheSubcommand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        const CliRun run = RunCli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // The document on standard output shows --json was taken.
        QCOMPARE(run.json().value("exitStatus").toInt(-1), exitCode);
        QVERIFY2(errorsOf(run).contains(error), qPrintable(errorsOf(run)));
    }

    void formatAfterTheSubcommand()
    {
        QTemporaryDir dir;
        const QString extensionless = dir.filePath("card");
        QVERIFY(QFile::copy(fixture("show.mct"), extensionless));
        const CliRun before = RunCli({"--format", "mct", "show", extensionless});
        const CliRun after = RunCli({"show", extensionless, "--format", "mct"});
        QCOMPARE(before.exitCode, 0);
        QCOMPARE(after.exitCode, 0);
        QCOMPARE(after.out, before.out);
    }

    void mistypedNames_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("subcommand") << QStringList{"dumb", "x.mct"} << "unknown subcommand dumb; did you mean dump?";
        QTest::newRow("nested subcommand")
            << QStringList{"value", "raed", "1:0"} << "unknown subcommand raed; did you mean read?";
        // --help after a mistyped word is no help of the level above.
        QTest::newRow("subcommand, then --help")
            << QStringList{"dumb", "--help"} << "unknown subcommand dumb; did you mean dump?";
        QTest::newRow("nested subcommand, then --help")
            << QStringList{"value", "raed", "--help"} << "unknown subcommand raed; did you mean read?";
        QTest::newRow("option, then --help")
            << QStringList{"dump", "--kyes", "my.keys", "--help"} << "unknown option --kyes; did you mean --keys?";
        QTest::newRow("option of the subcommand's level")
            << QStringList{"dump", "--kyes", "my.keys"} << "unknown option --kyes; did you mean --keys?";
        QTest::newRow("option of a subcommand")
            << QStringList{"restore", "--dry-rum", "x.mct"} << "unknown option --dry-rum; did you mean --dry-run?";
        QTest::newRow("option with =") << QStringList{"--formta=mct", "show", "x.mct"}
                                       << "unknown option --formta; did you mean --format?";
        QTest::newRow("nothing near") << QStringList{"--bogus"} << "unknown option --bogus; see --help";
        // An option of another subcommand is named with it, not with a near one.
        QTest::newRow("option of another subcommand") << QStringList{"restore", "--log", "x.csv", "x.mct"}
                                                      << "unknown option --log here: it belongs to batch restore, "
                                                         "batch dump and batch issue; write it after one of them";
        // batch restore is a kind of restore: the option typed after it is the single restore's.
        QTest::newRow("option of the single restore after batch restore")
            << QStringList{"batch", "restore", "--verbose", "x.mct"}
            << "unknown option --verbose here: it belongs to the single restore, not to batch restore (a batch prints "
               "one line a card)";
        // ports takes device paths beside its subcommands: only a near word is a mistyped subcommand.
        QTest::newRow("subcommand beside device paths")
            << QStringList{"ports", "assgin", "3", "/dev/ttyUSB0"} << "unknown subcommand assgin; did you mean assign?";
        QTest::newRow("device path without --probe")
            << QStringList{"ports", "/dev/ttyUSB0"} << "devices are named only with --probe";
    }
    void mistypedNames()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        saysUsageError(arguments, error);
    }

    // Every numeric option and argument says what it takes, whatever was wrong with it.
    void numbersSayWhatTheyTake_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("--com, no number")
            << QStringList{"--com", "abc", "info"}
            << "--com: abc is not a whole number; --com takes a whole number from 1 to 20";
        QTest::newRow("--com, out of range") << QStringList{"--com", "21", "info"}
                                             << "--com: 21 is out of range; --com takes a whole number from 1 to 20";
        QTest::newRow("value write VALUE, no number")
            << QStringList{"value", "write", "5", "abc"}
            << "VALUE: abc is not a whole number; VALUE takes a whole number from -2147483648 to 2147483647";
        QTest::newRow("value write VALUE, beyond 32 bits")
            << QStringList{"value", "write", "5", "2147483648"}
            << "VALUE: 2147483648 is out of range; VALUE takes a whole number from -2147483648 to 2147483647";
        QTest::newRow("value write --addr") << QStringList{"value", "write", "5", "1", "--addr", "256"}
                                            << "--addr: 256 is out of range; --addr takes a whole number from 0 to 255";
        QTest::newRow("read-sectors COUNT")
            << QStringList{"read-sectors", "0", "x"}
            << "COUNT: x is not a whole number; COUNT takes a whole number from 1 to 10";
        QTest::newRow("ports assign N") << QStringList{"ports", "assign", "0", "/dev/ttyUSB0"}
                                        << "N: 0 is out of range; N takes a whole number from 1 to 20";
        QTest::newRow("ports clear N") << QStringList{"ports", "clear", "three"}
                                       << "N: three is not a whole number; N takes a whole number from 1 to 20";
        QTest::newRow("batch --count, beyond any count")
            << QStringList{"batch", "dump", "--count", "99999999999"}
            << "--count: 99999999999 is out of range; --count takes a whole number from 1 to 2147483647";
    }
    void numbersSayWhatTheyTake()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        // A run that got past the check would meet no reader.
        if (!arguments.contains("--com"))
            arguments = QStringList{"--port", NoDevice} + arguments;
        saysUsageError(arguments, error);
    }

    // A key mistyped is nearly the key: its refusal says what is wrong and
    // shows none of its digits, on standard error and in --json's errors.
    void keysAreNeverEchoed_data()
    {
        QTest::addColumn<QStringList>("arguments"); // KEYS stands for a key file holding keyFile
        QTest::addColumn<QByteArray>("keyFile");
        QTest::addColumn<QByteArray>("secret"); // digits that must not come back
        QTest::addColumn<QString>("error");
        QTest::newRow("--key, one digit too many")
            << QStringList{"--key", "A0A1A2A3A4A55", "read", "4"} << QByteArray() << QByteArray("A0A1A2A3A4A55")
            << "key: 13 digits; a key is 12 hexadecimal digits";
        QTest::newRow("--key, a character that is no digit")
            << QStringList{"--key", "A0A1A2A3A4AZ", "read", "4"} << QByteArray() << QByteArray("A0A1A2A3A4A")
            << "key: \"Z\" at column 12 is not a hexadecimal digit";
        QTest::newRow("set-key's new key") << QStringList{"set-key", "1", "B0B1B2B3B4B5 "} << QByteArray()
                                           << QByteArray("B0B1B2B3B4B5") << "new key: \" \" at column 13";
        QTest::newRow("--tail, key B cut short")
            << QStringList{"set-key", "1", "A0A1A2A3A4A5", "--tail", "FF078069B0B1B2B3B4B"} << QByteArray()
            << QByteArray("B0B1B2B3B4B") << "trailer tail: 19 digits; a trailer tail is 20 hexadecimal digits";
        QTest::newRow("a trailer's data")
            << QStringList{"write", "7", "C0C1C2C3C4C5FF078069B0B1B2B3B4B"} << QByteArray()
            << QByteArray("C0C1C2C3C4C5") << "data: 31 digits; a block is 32 hexadecimal digits";
        QTest::newRow("key file line with a comment after ;")
            << QStringList{"--keys", "KEYS", "dump"} << QByteArray("FFFFFFFFFFFF\nA0A1A2A3A4A5 ; main office\n")
            << QByteArray("A0A1A2A3A4A5") << "my.keys:2: not a key: \" \" at column 13 is not a hexadecimal digit";
        QTest::newRow("key file line with an escape sequence")
            << QStringList{"--keys", "KEYS", "keys"} << QByteArray("\x1B[2JA0A1A2A3A4A5\n")
            << QByteArray("A0A1A2A3A4A5") << "my.keys:1: not a key: \"\\x1B\" at column 1";
    }
    void keysAreNeverEchoed()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, keyFile);
        QFETCH(QByteArray, secret);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (!keyFile.isEmpty()) {
            QFile file(dir.filePath("my.keys"));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(keyFile) == keyFile.size());
            arguments.replace(arguments.indexOf("KEYS"), file.fileName());
        }
        arguments = QStringList{"--port", NoDevice} + arguments;
        saysUsageError(arguments, error);
        for (const bool json : {false, true}) {
            const CliRun run = RunCli((json ? QStringList{"--json"} : QStringList{}) + arguments);
            // No six digits of it in a row, in either case.
            for (qsizetype at = 0; at + 6 <= secret.size(); ++at)
                for (const QByteArray &digits : {secret.mid(at, 6), secret.mid(at, 6).toLower()})
                    QVERIFY2(!run.out.contains(digits) && !run.err.contains(digits), (run.out + run.err).constData());
        }
    }

    void standardStreams()
    {
        QTemporaryDir dir;
        const CardImage image = fixtureImage();
        const QByteArray json = FormatDump(image, DumpFormat::Json).contents;

        const CliRun toStdout = RunCli({"convert", fixture("show.mct"), "-"});
        QCOMPARE(toStdout.exitCode, 0);
        QCOMPARE(toStdout.out, json);

        const QString written = dir.filePath("from-stdin.mct");
        const CliRun fromStdin = RunCliWithInput({"convert", "-", written}, json);
        QCOMPARE(fromStdin.exitCode, 0);
        const DumpLoad reread = ReadDumpFile(written, DumpFormat::Mct);
        QVERIFY(reread.ok());
        QCOMPARE(reread.value().bytes(), image.bytes());

        const CliRun through
            = RunCliWithInput({"convert", "--format", "mct", "-", "-"}, fileContents(fixture("show.mct")));
        QCOMPARE(through.exitCode, 0);
        QCOMPARE(through.out, FormatDump(image, DumpFormat::Mct).contents);

        const CliRun shownFile = RunCli({"show", fixture("show.mct")});
        const CliRun shownStdin = RunCliWithInput({"show", "-"}, json);
        QCOMPARE(shownFile.exitCode, 0);
        QCOMPARE(shownStdin.exitCode, 0);
        QCOMPARE(shownStdin.out, shownFile.out);
    }

    // What comes on standard input is shown in the format it is in, whatever
    // the writer named it; --format still says which.
    void standardInputInAnyFormat_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("mct") << QStringList() << "mct" << 0 << QString();
        QTest::newRow("json") << QStringList() << "json" << 0 << QString();
        QTest::newRow("bin") << QStringList() << "bin" << 0 << QString();
        QTest::newRow("eml") << QStringList() << "eml" << 0 << QString();
        QTest::newRow("mct, --format mct") << QStringList{"--format", "mct"} << "mct" << 0 << QString();
        QTest::newRow("mct, --format json")
            << QStringList{"--format", "json"} << "mct" << 2 << "standard input:1: not valid JSON";
    }
    void standardInputInAnyFormat()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, extension);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("card." + extension);
        QVERIFY(WriteDumpFile(path, fixtureImage(), *DumpFormatNamed(extension)).ok());
        const CliRun shown = RunCliWithInput(options + QStringList{"show", "-"}, fileContents(path));
        QCOMPARE(shown.exitCode, exitCode);
        QVERIFY2(shown.err.contains(error.toUtf8()), shown.err.constData());
        if (exitCode == 0)
            QCOMPARE(shown.out, RunCli({"show", path}).out);
    }

    void standardInputOfNoFormat()
    {
        QTemporaryDir dir;
        const QString written = dir.filePath("out.json");
        const CliRun run = RunCliWithInput({"convert", "-", written}, "FFFFFFFFFFFF\n");
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("standard input: a line of text in none of the dump formats")
                     && run.err.contains("name its format with --format (mct, json, bin, mfd, eml)"),
                 run.err.constData());
        QVERIFY(!QFile::exists(written));
    }

    // With --json the document owns standard output; nothing is read or written.
    void standardOutputRefusedWithJson_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("convert") << QStringList{"convert", fixture("show.mct"), "-", "--json"};
        QTest::newRow("dump") << QStringList{"--json", "dump", "-", "--port", NoDevice};
        QTest::newRow("keys --save") << QStringList{"--json", "keys", "--save", "-", "--port", NoDevice};
    }
    void standardOutputRefusedWithJson()
    {
        QFETCH(QStringList, arguments);
        const CliRun run = RunCli(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.json().value("exitStatus").toInt(), 2);
        QVERIFY2(errorsOf(run).contains("standard output"), run.out.constData());
    }

    // A folder named as a dump file is said to be a folder, before its name
    // is asked for a format it does not have.
    void aFolderIsSaidToBeOne_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("dump into it") << QStringList{"dump", "FOLDER"} << "left as it is";
        QTest::newRow("convert into it") << QStringList{"convert", fixture("show.mct"), "FOLDER"} << "left as it is";
        QTest::newRow("show it") << QStringList{"show", "FOLDER"} << "is not read";
        QTest::newRow("restore it") << QStringList{"restore", "--dry-run", "FOLDER"} << "is not read";
    }
    void aFolderIsSaidToBeOne()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString folder = dir.filePath("somefolder");
        QVERIFY(QDir().mkpath(folder));
        arguments.replaceInStrings("FOLDER", folder);
        const CliRun run = RunCli(QStringList{"--port", NoDevice} + arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains((folder + ": is a folder, not a regular file").toUtf8()), run.err.constData());
        QVERIFY2(run.err.contains(said.toUtf8()), run.err.constData());
        QVERIFY2(!run.err.contains("--format"), run.err.constData());
    }

    void helpPerSubcommand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("example");
        QTest::newRow("dump") << QStringList{"dump", "--help"} << "kavrel-m1-cli dump --format mct - > card.mct";
        QTest::newRow("convert") << QStringList{"convert", "--help"} << "kavrel-m1-cli convert card.mct card.json";
        QTest::newRow("value read") << QStringList{"value", "read", "--help"} << "kavrel-m1-cli value read 1:0";
        QTest::newRow("ports") << QStringList{"ports", "--help"} << "kavrel-m1-cli ports assign 3";
    }
    void helpPerSubcommand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, example);
        const CliRun run = RunCli(arguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(example.toUtf8()), run.out.constData());
        // The whole program's footer stays with the whole program's help.
        QVERIFY(!run.out.contains("Exit status:"));
        QVERIFY(RunCli({"--help"}).out.contains("Exit status:"));
    }

    // The batch's exit statuses as RunBatch gives them: a card that failed
    // and was done on a later try leaves the status 0.
    void batchHelpGivesItsExitStatuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("the program's help") << QStringList{"--help"};
        QTest::newRow("batch's help") << QStringList{"batch", "--help"};
    }
    void batchHelpGivesItsExitStatuses()
    {
        QFETCH(QStringList, arguments);
        const CliRun run = RunCli(arguments);
        QCOMPARE(run.exitCode, 0);
        // CLI11 wraps the help's lines; the words are compared without the breaks.
        const QString help = QString::fromUtf8(run.out).simplified();
        QVERIFY2(help.contains("Exit status 0 when every card that failed was done on a later try, 1 when one was not "
                               "or the reader stopped answering, 2 when the log or a dump file could not be written, 4 "
                               "when the records store did not take a card"),
                 run.out.constData());
        QVERIFY2(!help.contains("1 when any card failed"), run.out.constData());
    }

    void missingBlocksNamed_data()
    {
        QTest::addColumn<bool>("fromStdin");
        QTest::addColumn<QString>("where");
        QTest::newRow("file") << false << "card.mct:2:";
        QTest::newRow("standard input") << true << "standard input:2:";
    }
    void missingBlocksNamed()
    {
        QFETCH(bool, fromStdin);
        QFETCH(QString, where);
        const QByteArray contents = "# one block\n+Sector: 0\n" + QByteArray(32, '0') + "\n";
        QTemporaryDir dir;
        const QString path = dir.filePath("card.mct");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
        file.close();
        const CliRun run
            = fromStdin ? RunCliWithInput({"show", "--format", "mct", "-"}, contents) : RunCli({"show", path});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains((where + " sector 0 has 1 of 4 blocks").toUtf8()), run.err.constData());
    }
};

QTEST_GUILESS_MAIN(CliParsing)
#include "tst_cli_parsing.moc"
