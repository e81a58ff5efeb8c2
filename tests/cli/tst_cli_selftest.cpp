#include "card/DumpFile.h"
#include "sim/EmulatorServer.h"
#include "tests/support/CliRunner.h"
#include "tests/support/EmulatedCard.h"
#include "tests/support/EmulatorLog.h"
#include "tests/support/EmulatorProgram.h"
#include "tests/support/FileLines.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QXmlStreamReader>

#include <csignal>

using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::sim::Card;
using kavrel::sim::DefaultVersion;
using kavrel::sim::EmulatorOptions;
using kavrel::sim::EmulatorServer;
using kavrel::sim::ModuleFaults;

namespace {

const QStringList Steps{"link", "version", "detect", "read", "write", "timing"};

// A faulty module as the emulator models it, and the station's files for it.
struct Fault {
    ModuleFaults module;
    bool cardPresent = true;
    QByteArray version = DefaultVersion;
    int referenceDiffersIn = -1; // a block where the reference file differs from the card
    QByteArray limits;           // the limits file's contents; empty: none
};

QByteArray fileBytes(const QString &path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(contents) == contents.size();
}

// What each step's verdict must be when failedStep failed (none: all pass).
QString expectedVerdict(int step, int failed)
{
    if (failed < 0 || step < failed)
        return QStringLiteral("pass");
    return step == failed ? QStringLiteral("fail") : QStringLiteral("not run");
}

// The step lines and the unit's line on standard output, against the steps
// that should have passed, failed and not run; empty when they agree.
QString checkLines(const QByteArray &out, int failed, const QString &unit)
{
    const QList<QByteArray> lines = out.trimmed().split('\n');
    if (lines.size() != Steps.size() + 1)
        return QStringLiteral("%1 lines: %2").arg(lines.size()).arg(QString::fromUtf8(out));
    for (int step = 0; step < Steps.size(); ++step) {
        const QString verdict = expectedVerdict(step, failed);
        const QString head = verdict == "pass" ? QStringLiteral("PASS %1").arg(Steps[step])
            : verdict == "fail"                ? QStringLiteral("FAIL %1: ").arg(Steps[step])
                                               : QStringLiteral("NOT RUN %1").arg(Steps[step]);
        if (!QString::fromUtf8(lines[step]).startsWith(head))
            return QStringLiteral("line %1 is \"%2\", not %3...").arg(step).arg(QString::fromUtf8(lines[step]), head);
    }
    const QString last = QString::fromUtf8(lines.last());
    const QString head = failed < 0 ? QStringLiteral("PASS unit %1 (6 steps, ").arg(unit)
                                    : QStringLiteral("FAIL unit %1: %2 ").arg(unit, Steps[failed]);
    return last.startsWith(head) ? QString() : QStringLiteral("last line \"%1\", not %2...").arg(last, head);
}

// The JSON lines report: every line an object, the steps in order with
// their verdicts, then the unit's; empty when it holds that.
QString checkJsonLines(const QString &path, int failed, const QString &unit)
{
    const QList<QByteArray> lines = FileLines(path);
    if (lines.size() != Steps.size() + 1)
        return QStringLiteral("%1 lines in %2").arg(lines.size()).arg(path);
    for (int i = 0; i < lines.size(); ++i) {
        QJsonParseError error;
        const QJsonObject record = QJsonDocument::fromJson(lines[i], &error).object();
        if (error.error != QJsonParseError::NoError)
            return QStringLiteral("line %1 does not parse: %2").arg(i + 1).arg(error.errorString());
        const QString step = i < Steps.size() ? Steps[i] : QStringLiteral("unit");
        const QString verdict = i < Steps.size() ? expectedVerdict(i, failed) : failed < 0 ? "pass" : "fail";
        if (record.value("step").toString() != step || record.value("verdict").toString() != verdict
            || record.value("unit").toString() != unit || record.value("sequence").toInt() != i + 1)
            return QStringLiteral("line %1 is %2, not %3 %4")
                .arg(i + 1)
                .arg(QString::fromUtf8(lines[i]), step, verdict);
        if ((verdict == "not run") != record.value("measured").isNull())
            return QStringLiteral("line %1: measured does not go with %2").arg(i + 1).arg(verdict);
    }
    const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
    const QJsonValue failedStep = last.value("measured").toObject().value("failedStep");
    if (failed >= 0 ? failedStep.toString() != Steps[failed] : !failedStep.isNull())
        return QStringLiteral("the unit's failedStep is %1").arg(failedStep.toString());
    return {};
}

// The JUnit report: it parses, and its one suite has a test case per step,
// named after it, a failure on the failed one and skipped after it.
QString checkJunit(const QString &path, int failed, const QString &unit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 does not open").arg(path);
    QXmlStreamReader xml(&file);
    QStringList cases;
    QMap<QString, QString> outcomes; // test case: "failure", "skipped" or empty
    QString failureMessage;
    QString unitProperty;
    int suites = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"testsuite")
            ++suites;
        else if (name == u"property" && xml.attributes().value("name") == u"unit")
            unitProperty = xml.attributes().value("value").toString();
        else if (name == u"testcase")
            cases.append(xml.attributes().value("name").toString());
        else if ((name == u"failure" || name == u"skipped") && !cases.isEmpty()) {
            outcomes[cases.last()] = name.toString();
            if (name == u"failure")
                failureMessage = xml.attributes().value("message").toString();
        }
    }
    if (xml.hasError())
        return QStringLiteral("%1 does not parse: %2").arg(path, xml.errorString());
    if (suites != 1 || cases != Steps || unitProperty != unit)
        return QStringLiteral("%1 suites, cases %2, unit %3").arg(suites).arg(cases.join(','), unitProperty);
    for (int step = 0; step < Steps.size(); ++step) {
        const QString verdict = expectedVerdict(step, failed);
        const QString outcome = verdict == "pass" ? QString() : verdict == "fail" ? "failure" : "skipped";
        if (outcomes.value(Steps[step]) != outcome)
            return QStringLiteral("test case %1 has %2, not %3").arg(Steps[step], outcomes.value(Steps[step]), outcome);
    }
    if (failed >= 0 && failureMessage.isEmpty())
        return QStringLiteral("the failure of %1 has no message").arg(Steps[failed]);
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Fault)

// The production test against the emulator: a sound module passes and
// leaves the reference card as it was, each fault of a module fails at its
// own step, the reports parse and name what failed, a port lost mid-test
// fails the running step, and the reference card left changed is said.
class CliSelftestTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int cases = 0;

    // The files of one case: the reference, the reports and the records store.
    struct Station {
        QString reference;
        QString limits;
        QString report;
        QString junit;
        QString records;

        QStringList options() const
        {
            QStringList options{"--records", records,    "--station", "bench-3", "--operator", "ana",
                                "selftest",  "--report", report,      "--junit", junit};
            if (!reference.isEmpty())
                options << "--reference" << reference;
            if (!limits.isEmpty())
                options << "--limits" << limits;
            return options;
        }
    };

    Station newStation()
    {
        const QString prefix = dir.filePath(QStringLiteral("case-%1-").arg(++cases));
        return {prefix + "reference.json",
                {},
                prefix + "units.jsonl",
                prefix + "units.xml",
                "sqlite:" + prefix + "records.sqlite"};
    }

    // The station's reference dump of the card, or with one block changed.
    static bool writeReference(const QString &path, const Card &card, int differsIn = -1)
    {
        std::optional<CardImage> image = CardImage::FromBytes(card.image());
        if (!image)
            return false;
        if (differsIn >= 0)
            image->setBlock(differsIn, QByteArray(BlockSize, char(0x5A)));
        return WriteDumpFile(path, *image, DumpFormat::Json).ok();
    }

    // The station's records of selftests, as records list gives them.
    static QJsonArray selftestRecords(const Station &station)
    {
        const CliRun list = RunCli({"--json", "--records", station.records, "records", "list", "--job", "selftest"});
        return list.json().value("records").toArray();
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void aSoundModulePassesAndLeavesTheReferenceAsItWas_data()
    {
        QTest::addColumn<bool>("withReference");
        QTest::addColumn<QString>("read");
        QTest::newRow("with the reference") << true << "PASS read: 21/21 blocks equal";
        QTest::newRow("without a reference") << false << "PASS read: 21/21 blocks read";
    }
    void aSoundModulePassesAndLeavesTheReferenceAsItWas()
    {
        QFETCH(bool, withReference);
        QFETCH(QString, read);
        const Card card = cardFrom(patternedImage());
        EmulatorOptions options;
        options.card = card;
        EmulatorServer server(options);
        QVERIFY(server.start());
        Station station = newStation();
        if (withReference)
            QVERIFY(writeReference(station.reference, card));
        else
            station.reference.clear();

        const CliRun run = RunCli(QStringList{"--port", server.slavePath()} + station.options());
        QVERIFY2(run.exitCode == 0, run.out + run.err);
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        QVERIFY2(checkLines(run.out, -1, "M1000001").isEmpty(), qPrintable(checkLines(run.out, -1, "M1000001")));
        QVERIFY2(run.out.contains("PASS detect: 20/20, UID 1A2B3C4D\n"), run.out.constData());
        QVERIFY2(run.out.contains(read.toUtf8() + '\n'), run.out.constData());
        QCOMPARE(server.card().image(), card.image());

        QCOMPARE(checkJsonLines(station.report, -1, "M1000001"), QString());
        QCOMPARE(checkJunit(station.junit, -1, "M1000001"), QString());
        const QJsonArray records = selftestRecords(station);
        QCOMPARE(records.size(), 1);
        const QJsonObject record = records.first().toObject();
        QCOMPARE(record.value("outcome").toString(), QStringLiteral("success"));
        QCOMPARE(record.value("readerSerial").toString(), QStringLiteral("M1000001"));
        QCOMPARE(record.value("readerVersion").toString(), QString::fromLatin1(DefaultVersion));
        QCOMPARE(record.value("uid").toString(), QStringLiteral("1A2B3C4D"));
        QCOMPARE(record.value("station").toString(), QStringLiteral("bench-3"));
        const CliRun list = RunCli({"--records", station.records, "records", "list"});
        QVERIFY2(list.out.contains(" UTC 1A2B3C4D selftest success at bench-3 by ana: unit M1000001; "),
                 list.out.constData());
    }

    void eachFaultFailsAtItsOwnStep_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("measured"); // in the step's line
        Fault flaky;
        flaky.module.flakyFieldPercent = 50;
        flaky.module.seed = 7;
        Fault version;
        version.version = "KAVREL-M1 SIM2.0";
        version.limits = R"({"version": "^KAVREL-M1 SIM1\\."})";
        Fault slow;
        slow.module.cardTimeMs = 120;
        Fault dropped;
        dropped.module.droppedWriteBlocks = {4};
        Fault noCard;
        noCard.cardPresent = false;
        Fault reference;
        reference.referenceDiffersIn = 9;
        Fault otherCard;
        otherCard.referenceDiffersIn = 0;
        QTest::newRow("flaky field") << flaky << "detect"
                                     << "/20, UID 1A2B3C4D (limit 20/20, UID 1A2B3C4D)";
        QTest::newRow("wrong version") << version << "version"
                                       << "KAVREL-M1 SIM2.0 (limit matches \"^KAVREL-M1 SIM1\\.\")";
        QTest::newRow("slow card") << slow << "timing"
                                   << "FAIL timing: G median 1";
        QTest::newRow("dropped write") << dropped << "write"
                                       << "block read back with its old bytes; put back";
        QTest::newRow("no card") << noCard << "detect"
                                 << "0/20 (limit 20/20, UID 1A2B3C4D)";
        QTest::newRow("reference differing in one block") << reference << "read"
                                                          << "19/21 blocks equal, block 9 differs";
        QTest::newRow("a card other than the reference") << otherCard << "detect"
                                                         << "20/20, UID 1A2B3C4D (limit 20/20, UID 5A5A5A5A)";
    }
    void eachFaultFailsAtItsOwnStep()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, step);
        QFETCH(QString, measured);
        const Card card = cardFrom(patternedImage());
        EmulatorOptions options;
        options.card = card;
        options.cardPresent = fault.cardPresent;
        options.identity.version = fault.version;
        options.module = fault.module;
        EmulatorServer server(options);
        QVERIFY(server.start());
        Station station = newStation();
        QVERIFY(writeReference(station.reference, card, fault.referenceDiffersIn));
        if (!fault.limits.isEmpty()) {
            station.limits = station.report + ".limits.json";
            QVERIFY(writeFile(station.limits, fault.limits));
        }

        const CliRun run = RunCli(QStringList{"--port", server.slavePath()} + station.options());
        QVERIFY2(run.exitCode == 1, run.out + run.err);
        const int failed = int(Steps.indexOf(step));
        QVERIFY2(checkLines(run.out, failed, "M1000001").isEmpty(),
                 qPrintable(checkLines(run.out, failed, "M1000001")));
        QVERIFY2(run.out.contains(measured.toUtf8()), run.out.constData());
        QCOMPARE(server.card().image(), card.image());

        QCOMPARE(checkJsonLines(station.report, failed, "M1000001"), QString());
        QCOMPARE(checkJunit(station.junit, failed, "M1000001"), QString());
        const QJsonArray records = selftestRecords(station);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().toObject().value("outcome").toString(), QStringLiteral("failed"));
        QCOMPARE(records.first().toObject().value("readerSerial").toString(), QStringLiteral("M1000001"));
    }

    // The emulator program killed while the detect step runs (each G takes
    // 50 ms): the step fails with the cause, the rest is not run.
    void aPortLostMidTestFailsTheRunningStep()
    {
        QProcess emulator;
        const QString device = StartEmulatorProgram(emulator, {"--log", "--card-time", "50"});
        QVERIFY(!device.isEmpty());
        Station station = newStation();
        station.reference.clear();
        QProcess selftest;
        StartCli(selftest, QStringList{"--port", device} + station.options());
        // S on opening, S and V, then three of the twenty G.
        QVERIFY(AwaitEmulatorRequests(emulator, 6));
        emulator.kill();
        emulator.waitForFinished();
        const CliRun run = FinishCli(selftest, 30000);

        QVERIFY2(run.exitCode == 1, run.out + run.err);
        const int detect = int(Steps.indexOf("detect"));
        QVERIFY2(checkLines(run.out, detect, "M1000001").isEmpty(),
                 qPrintable(checkLines(run.out, detect, "M1000001")));
        QCOMPARE(checkJsonLines(station.report, detect, "M1000001"), QString());
        const QJsonObject record = QJsonDocument::fromJson(FileLines(station.report).at(detect)).object();
        const QString cause = record.value("measured").toObject().value("cause").toString();
        QVERIFY2(cause.contains("device is gone") || cause.contains("stopped answering"), qPrintable(cause));
        QVERIFY2(run.out.contains(cause.toUtf8()), run.out.constData());
    }

    // SIGINT or SIGTERM while a step waits for a reply (the emulator holds
    // that reply back 250 ms): no verdict on the unit, so no unit line of
    // one, nothing added to either report and no record, and exit status 130.
    // Cut short after the pattern went out, the write step still says that
    // the reference card may be changed.
    void anInterruptedTestLeavesNoVerdict_data()
    {
        QTest::addColumn<int>("signalNo");
        QTest::addColumn<int>("slowRequest"); // the request whose reply is held back
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("unit");
        QTest::newRow("the S on opening, SIGINT") << SIGINT << 1 << "link"
                                                  << "(serial number unknown)";
        QTest::newRow("detect, SIGTERM") << SIGTERM << 1 + 2 + 2 << "detect"
                                         << "M1000001";
        // S on opening, S, V, 20 G, 9 H60, N60, O60, H60, then the pattern's I60.
        QTest::newRow("the pattern's write, SIGINT") << SIGINT << 1 + 2 + 20 + 11 + 2 << "write"
                                                     << "M1000001";
    }
    void anInterruptedTestLeavesNoVerdict()
    {
        QFETCH(int, signalNo);
        QFETCH(int, slowRequest);
        QFETCH(QString, step);
        QFETCH(QString, unit);
        Station station = newStation();
        station.reference.clear();
        // A unit tested before, so that both reports and the store hold one.
        const Card card = cardFrom(patternedImage());
        {
            EmulatorOptions options;
            options.card = card;
            EmulatorServer earlier(options);
            QVERIFY(earlier.start());
            QCOMPARE(RunCli(QStringList{"--port", earlier.slavePath()} + station.options()).exitCode, 0);
        }
        const QByteArray report = fileBytes(station.report);
        const QByteArray junit = fileBytes(station.junit);
        QVERIFY(!report.isEmpty() && !junit.isEmpty());

        CountingEmulator emulator(card);
        QVERIFY(emulator.started());
        if (slowRequest == 1)
            emulator.server().setFaults(DelayedReplies(250));
        else
            emulator.faultsAfter(slowRequest - 1, DelayedReplies(250));
        QProcess selftest;
        StartCli(selftest, QStringList{"--port", emulator.path()} + station.options());
        QElapsedTimer waiting;
        waiting.start();
        while (emulator.requests() < slowRequest && waiting.elapsed() < 10000)
            QThread::msleep(1);
        QCOMPARE(emulator.requests(), slowRequest);
        ::kill(pid_t(selftest.processId()), signalNo);
        const CliRun run = FinishCli(selftest, 30000);

        QVERIFY2(run.exitCode == 130, run.out + run.err);
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        const int interrupted = int(Steps.indexOf(step));
        QCOMPARE(lines.size(), Steps.size() + 1);
        for (int i = 0; i < Steps.size(); ++i) {
            const QString head = i < interrupted ? "PASS " + Steps[i]
                : i == interrupted               ? "INTERRUPTED " + Steps[i]
                                                 : "NOT RUN " + Steps[i];
            QVERIFY2(lines[i].startsWith(head.toUtf8()), lines[i].constData());
        }
        QCOMPARE(
            QString::fromUtf8(lines.last()),
            QStringLiteral("INTERRUPTED unit %1 during %2: no verdict; nothing reported or recorded").arg(unit, step));
        QCOMPARE(fileBytes(station.report), report);
        QCOMPARE(fileBytes(station.junit), junit);
        QCOMPARE(selftestRecords(station).size(), 1);
        QCOMPARE(run.err.contains("THE REFERENCE CARD IS CHANGED: block 1:0 (block 4) may hold the test pattern"),
                 step == "write");
    }

    // The line goes silent right after the pattern's write: the block cannot
    // be put back, and the operator is told at once which block holds what
    // and the command that puts it back, which does.
    void aReferenceCardLeftChangedIsSaidWithTheFix()
    {
        const Card card = cardFrom(patternedImage());
        CountingEmulator emulator(card);
        QVERIFY(emulator.started());
        Station station = newStation();
        station.reference.clear();
        // S on opening, S, V, 20 G, 9 H60, N60, O60, then H60 and I60 of the write step.
        emulator.faultsAfter(1 + 2 + 20 + 11 + 2, NoReplies());
        const CliRun run = RunCli(QStringList{"--port", emulator.path()} + station.options());

        QVERIFY2(run.exitCode == 1, run.out + run.err);
        const int write = int(Steps.indexOf("write"));
        QVERIFY2(checkLines(run.out, write, "M1000001").isEmpty(), qPrintable(checkLines(run.out, write, "M1000001")));
        const QByteArray kept = card.block(4).toHex().toUpper();
        QByteArray pattern = card.block(4);
        for (char &byte : pattern)
            byte = char(~byte);
        QCOMPARE(emulator.server().block(4), pattern);
        QVERIFY2(run.err.contains("THE REFERENCE CARD IS CHANGED: block 1:0 (block 4) may hold the test pattern "
                                  + pattern.toHex().toUpper() + " in place of " + kept),
                 run.err.constData());
        QVERIFY2(run.out.contains("FAIL write: 1:0 (block 4) NOT PUT BACK"), run.out.constData());
        QCOMPARE(checkJunit(station.junit, write, "M1000001"), QString());

        const QByteArray lead = "Put it back before the next unit: kavrel-m1-cli ";
        const qsizetype at = run.err.indexOf(lead);
        QVERIFY2(at >= 0, run.err.constData());
        const QByteArray command = run.err.mid(at + lead.size()).split('\n').first();
        QCOMPARE(command, "--port " + emulator.path().toUtf8() + " write 4 " + kept);
        emulator.server().setFaults({});
        const CliRun putBack = RunCli(QString::fromUtf8(command).split(' '));
        QVERIFY2(putBack.exitCode == 0, putBack.err.constData());
        QCOMPARE(emulator.server().card().image(), card.image());
    }

    // A unit that does not answer on opening fails its link step, and its
    // record still goes in without a serial number or a card.
    void aUnitThatDoesNotAnswerFailsItsLinkStep()
    {
        CountingEmulator emulator(cardFrom(patternedImage()));
        QVERIFY(emulator.started());
        emulator.server().setFaults(NoReplies());
        Station station = newStation();
        station.reference.clear();
        const CliRun run = RunCli(QStringList{"--port", emulator.path()} + station.options());
        QVERIFY2(run.exitCode == 1, run.out + run.err);
        QVERIFY2(checkLines(run.out, 0, "(serial number unknown)").isEmpty(),
                 qPrintable(checkLines(run.out, 0, "(serial number unknown)")));
        QVERIFY2(run.out.contains("stopped answering"), run.out.constData());
        QCOMPARE(checkJsonLines(station.report, 0, QString()), QString());
        const QJsonArray records = selftestRecords(station);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().toObject().value("outcome").toString(), QStringLiteral("failed"));
        QCOMPARE(records.first().toObject().value("uid").toString(), QString());
        const CliRun list = RunCli({"--records", station.records, "records", "list"});
        QVERIFY2(list.out.contains(" UTC (no card) selftest failed at bench-3 by ana: unit (serial number unknown); "),
                 list.out.constData());
    }

    // What the test needs is checked before the unit is: nothing is sent
    // for a report, a limits file, a reference, a store or a name (which
    // every line, report and record carries) that will not do.
    void whatTheTestNeedsIsCheckedFirst_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("contents"); // of the file the option names; empty: no file
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("name"); // the file in the station's folder; empty: the option's own
        QTest::newRow("--junit names another XML file") << "--junit" << QByteArray("<html/>") << 2 << "not <testsuites>"
                                                        << "";
        QTest::newRow("--report in a missing folder") << "--report" << QByteArray() << 2 << "--report"
                                                      << "";
        // Lines added to the reference dump would ruin it for the next unit.
        QTest::newRow("--report names the reference dump")
            << "--report" << QByteArray("{\n  \"Created\": \"kavrel-m1\"\n}\n") << 2
            << "ref.json: a report is a JSON lines file; name one that ends in .jsonl"
            << "ref.json";
        QTest::newRow("--report names another file's lines")
            << "--report" << QByteArray("{\"Created\": \"kavrel-m1\"}\n") << 2
            << "master.jsonl:1: not a record of this tool's selftest report (no field \"step\")"
            << "master.jsonl";
        QTest::newRow("--limits with an unknown key") << "--limits" << QByteArray(R"({"speed": 3})") << 2 << "speed"
                                                      << "";
        QTest::newRow("--reference that does not parse")
            << "--reference" << QByteArray("+Sector: 0\nxyz\n") << 2 << "reference.mct"
            << "";
        QTest::newRow("--reference without sectors 1-3")
            << "--reference"
            << QByteArray("+Sector: 0\n" + QByteArray(32, '0') + "\n" + QByteArray(32, '-') + "\n" + QByteArray(32, '-')
                          + "\n" + QByteArray(32, '-') + "\n")
            << 2 << "knows no data block of sectors 1-3"
            << "";
        QTest::newRow("--records that cannot be made") << "--records" << QByteArray() << 4 << "records store"
                                                       << "";
        // For a name, contents is the name itself.
        QTest::newRow("--operator with a control character") << "--operator"
                                                             << QByteArray("a\x01"
                                                                           "b")
                                                             << 2 << "--operator: character 2 is \\x01"
                                                             << "";
        QTest::newRow("--station with an escape sequence")
            << "--station" << QByteArray("bench\x1B[31m") << 2 << "--station: character 6 is \\x1B"
            << "";
        QTest::newRow("--station with a line end")
            << "--station" << QByteArray("bench\n3") << 2 << "--station: character 6 is \\x0A"
            << "";
    }
    void whatTheTestNeedsIsCheckedFirst()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, contents);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, name);
        CountingEmulator emulator(cardFrom(patternedImage()));
        QVERIFY(emulator.started());
        Station station = newStation();
        station.reference.clear();
        QString path = dir.filePath(QStringLiteral("case-%1-reference.mct").arg(cases));
        if (option == "--junit")
            path = station.junit;
        else if (option == "--report")
            path = dir.filePath("missing/units.jsonl");
        else if (option == "--records")
            path = "sqlite:/proc/kavrel-m1/records.sqlite";
        const bool nameOption = option == "--operator" || option == "--station";
        if (nameOption)
            path = QString::fromUtf8(contents);
        else if (!name.isEmpty())
            path = dir.filePath(name);
        if (!nameOption && !contents.isEmpty())
            QVERIFY(writeFile(path, contents));
        QStringList arguments = QStringList{"--port", emulator.path()} + station.options();
        const qsizetype given = arguments.indexOf(option);
        if (given >= 0)
            arguments[given + 1] = path;
        else
            arguments << option << path;
        const CliRun run = RunCli(arguments);
        QCOMPARE(run.exitCode, status);
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
        QVERIFY(run.out.isEmpty());
        QCOMPARE(emulator.requests(), 0);
        // What the test refused is left as it was.
        if (!nameOption && !contents.isEmpty())
            QCOMPARE(FileBytes(path), contents);
        QVERIFY(!QFile::exists(station.report));
        if (option != "--records")
            QCOMPARE(selftestRecords(station).size(), 0);
    }
};

QTEST_GUILESS_MAIN(CliSelftestTest)
#include "tst_cli_selftest.moc"
