#include "Version.h"
#include "selftest/JsonLinesReport.h"
#include "selftest/JunitReport.h"
#include "selftest/ReportTarget.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <unistd.h>

using kavrel::result::Check;
using kavrel::result::FailureKind;
using kavrel::selftest::CheckJsonLinesReport;
using kavrel::selftest::CheckJunitReport;
using kavrel::selftest::CheckReportTarget;
using kavrel::selftest::Limits;
using kavrel::selftest::UnitRecords;
using kavrel::selftest::UnitResult;

namespace {

QDateTime at(int second)
{
    return QDateTime(QDate(2026, 12, 16), QTime(7, 31, second, 250), Qt::UTC);
}

// A unit that passed link and version and failed detect 17/20.
UnitResult detectFailed(const QString &serialNumber = QStringLiteral("M1000001"))
{
    UnitResult unit({serialNumber, QStringLiteral("bench 3"), QStringLiteral("Ana"), QStringLiteral("1A2B3C4D"),
                     QStringLiteral("kavrel-m1-cli %1").arg(KavrelVersion)},
                    Limits());
    unit.record({true, {serialNumber, QJsonObject{{"serialNumber", serialNumber}}}, at(1), 0.012, std::nullopt});
    unit.record({true, {"KAVREL-M1 V1.07", QJsonObject{{"version", "KAVREL-M1 V1.07"}}}, at(2), 0.01, std::nullopt});
    unit.record({false,
                 {"17/20", QJsonObject{{"seen", 17}, {"tries", 20}, {"uids", QJsonArray{"1A2B3C4D"}}}},
                 at(3),
                 0.4567,
                 std::nullopt});
    return unit;
}

UnitResult passedUnit()
{
    UnitResult unit({QStringLiteral("M1000002"), QStringLiteral("bench 3"), QString(), std::nullopt,
                     QStringLiteral("kavrel-m1-station %1").arg(KavrelVersion)},
                    Limits());
    while (unit.nextStep())
        unit.record({true, {QStringLiteral("fine"), QJsonObject{{"fine", true}}}, at(10), 0.5, std::nullopt});
    return unit;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QList<QJsonObject> jsonLines(const QByteArray &bytes)
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return {};
        objects.append(document.object());
    }
    return objects;
}

// A JUnit report as a test reads it back.
struct TestCase {
    QString name;
    QString classname;
    QString failure; // the failure's message
    QString skipped; // the skipped element's message
    bool hasFailure = false;
    bool hasSkipped = false;
};
struct TestSuite {
    QMap<QString, QString> attributes;
    QMap<QString, QString> properties;
    QList<TestCase> cases;
};
struct JunitFile {
    QString error;
    QString root;
    QMap<QString, QString> attributes;
    QList<TestSuite> suites;
};

QMap<QString, QString> attributesOf(const QXmlStreamReader &xml)
{
    QMap<QString, QString> map;
    for (const QXmlStreamAttribute &attribute : xml.attributes())
        map.insert(attribute.name().toString(), attribute.value().toString());
    return map;
}

JunitFile readJunit(const QByteArray &bytes)
{
    JunitFile file;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (file.root.isEmpty()) {
            file.root = name;
            file.attributes = attributesOf(xml);
        } else if (name == "testsuite") {
            file.suites.append({attributesOf(xml), {}, {}});
        } else if (name == "property" && !file.suites.isEmpty()) {
            const QMap<QString, QString> property = attributesOf(xml);
            file.suites.last().properties.insert(property.value("name"), property.value("value"));
        } else if (name == "testcase" && !file.suites.isEmpty()) {
            const QMap<QString, QString> testCase = attributesOf(xml);
            file.suites.last().cases.append(
                {testCase.value("name"), testCase.value("classname"), {}, {}, false, false});
        } else if (name == "failure" && !file.suites.isEmpty() && !file.suites.last().cases.isEmpty()) {
            file.suites.last().cases.last().hasFailure = true;
            file.suites.last().cases.last().failure = attributesOf(xml).value("message");
        } else if (name == "skipped" && !file.suites.isEmpty() && !file.suites.last().cases.isEmpty()) {
            file.suites.last().cases.last().hasSkipped = true;
            file.suites.last().cases.last().skipped = attributesOf(xml).value("message");
        }
    }
    if (xml.hasError())
        file.error = xml.errorString();
    return file;
}

} // namespace

// The report files: JSON lines added to, never replaced; JUnit XML that
// collects units and is replaced whole.
class SelftestReportsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void jsonLinesHoldEveryStepThenTheUnit()
    {
        const QString path = dir.filePath("steps.jsonl");
        const Check appended = AppendJsonLinesReport(path, detectFailed());
        QVERIFY2(appended.ok(), qPrintable(appended.message()));
        const QList<QJsonObject> lines = jsonLines(contents(path));
        QCOMPARE(lines.size(), 7);
        const QStringList steps{"link", "version", "detect", "read", "write", "timing", "unit"};
        const QStringList verdicts{"pass", "pass", "fail", "not run", "not run", "not run", "fail"};
        for (int i = 0; i < lines.size(); ++i) {
            const QJsonObject &line = lines[i];
            QCOMPARE(QStringList(line.keys()),
                     QStringList({"limit", "measured", "operator", "referenceUid", "schemaVersion", "seconds",
                                  "sequence", "startedAt", "station", "step", "tool", "unit", "verdict"}));
            QCOMPARE(line.value("step").toString(), steps[i]);
            QCOMPARE(line.value("verdict").toString(), verdicts[i]);
            QCOMPARE(line.value("sequence").toInt(), i + 1);
            QCOMPARE(line.value("unit").toString(), QStringLiteral("M1000001"));
            QCOMPARE(line.value("station").toString(), QStringLiteral("bench 3"));
            QCOMPARE(line.value("operator").toString(), QStringLiteral("Ana"));
            QCOMPARE(line.value("referenceUid").toString(), QStringLiteral("1A2B3C4D"));
            QCOMPARE(line.value("schemaVersion").toInt(), 1);
            QCOMPARE(line.value("tool").toString(), QStringLiteral("kavrel-m1-cli %1").arg(KavrelVersion));
        }
        const QJsonObject detect = lines[2];
        QCOMPARE(detect.value("measured").toObject().value("seen").toInt(), 17);
        QCOMPARE(detect.value("limit").toObject(), QJsonObject({{"min", 20}, {"tries", 20}, {"uid", "1A2B3C4D"}}));
        QCOMPARE(detect.value("startedAt").toString(), QStringLiteral("2026-12-16T07:31:03.250Z"));
        QCOMPARE(detect.value("seconds").toDouble(), 0.457);
        const QJsonObject write = lines[4];
        QVERIFY(write.value("measured").isNull());
        QVERIFY(write.value("startedAt").isNull());
        QCOMPARE(write.value("seconds").toDouble(), 0.0);
        QCOMPARE(write.value("limit").toObject(), QJsonObject({{"block", 4}}));
        const QJsonObject unit = lines[6];
        QCOMPARE(unit.value("measured").toObject(),
                 QJsonObject({{"stepsRun", 3}, {"stepsPassed", 2}, {"failedStep", "detect"}}));
        QCOMPARE(unit.value("limit").toObject(), QJsonObject({{"stepsToPass", 6}}));
        QCOMPARE(unit.value("startedAt").toString(), QStringLiteral("2026-12-16T07:31:01.250Z"));
        QCOMPARE(unit.value("seconds").toDouble(), 0.479);
    }

    void jsonLinesOfAPassedUnitWithoutReference()
    {
        const QList<QJsonObject> lines = UnitRecords(passedUnit());
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.last().value("verdict").toString(), QStringLiteral("pass"));
        QCOMPARE(lines.last().value("measured").toObject(),
                 QJsonObject({{"stepsRun", 6}, {"stepsPassed", 6}, {"failedStep", QJsonValue()}}));
        QVERIFY(lines.last().value("referenceUid").isNull());
        QVERIFY(lines.last().value("operator").isNull());
        QCOMPARE(lines[3].value("limit").toObject(), QJsonObject({{"reference", false}}));
    }

    // Units are added after what is there; a last line cut short keeps its
    // own line and the unit's records start on a new one.
    void jsonLinesAreAddedTo_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::newRow("ends with its newline") << QByteArray("{\"step\":\"unit\",\"unit\":\"M0999999\"}\n");
        QTest::newRow("without its newline") << QByteArray("{\"step\":\"unit\",\"unit\":\"M0999999\"}");
        QTest::newRow("empty") << QByteArray();
    }
    void jsonLinesAreAddedTo()
    {
        QFETCH(QByteArray, existing);
        const QString path = dir.filePath(QStringLiteral("added-%1.jsonl").arg(QTest::currentDataTag()));
        QVERIFY(writeFile(path, existing));
        QVERIFY(AppendJsonLinesReport(path, detectFailed()).ok());
        QVERIFY(AppendJsonLinesReport(path, passedUnit()).ok());
        const QByteArray after = contents(path);
        QVERIFY(after.startsWith(existing));
        QVERIFY(after.endsWith('\n'));
        const QList<QJsonObject> lines = jsonLines(after);
        const int before = existing.isEmpty() ? 0 : 1;
        QCOMPARE(lines.size(), before + 14);
        if (before)
            QCOMPARE(lines.first().value("unit").toString(), QStringLiteral("M0999999"));
        QCOMPARE(lines[before].value("sequence").toInt(), 1);
        QCOMPARE(lines[before + 6].value("step").toString(), QStringLiteral("unit"));
        QCOMPARE(lines[before + 7].value("sequence").toInt(), 1);
        QCOMPARE(lines[before + 7].value("unit").toString(), QStringLiteral("M1000002"));
        QCOMPARE(lines.last().value("sequence").toInt(), 7);
    }

    // A report is only added to a file of its own lines: the reference
    // dump, a limits file or another tool's lines would be ruined.
    void jsonLinesOnlyGoToAReportOfTheirOwn_data()
    {
        const QByteArray ours = QJsonDocument(UnitRecords(passedUnit()).first()).toJson(QJsonDocument::Compact) + '\n';
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("existing"); // empty: no file
        QTest::addColumn<QString>("reason");      // empty: taken
        QTest::newRow("a new .jsonl") << "new.jsonl" << QByteArray() << "";
        QTest::newRow("this tool's report") << "units.jsonl" << ours << "";
        QTest::newRow("this tool's, after blank lines") << "blank-first.jsonl"
                                                        << "\n\n" + ours << "";
        QTest::newRow("only blank lines") << "blank.jsonl" << QByteArray("\n \n") << "";
        // The station window and the tool add to one shift's report.
        QTest::newRow("the station window's report")
            << "station.jsonl"
            << QByteArray(
                   "{\"step\":\"link\",\"verdict\":\"pass\",\"schemaVersion\":1,\"tool\":\"kavrel-m1-station 0.1\"}\n")
            << "";
        QTest::newRow("the reference dump") << "ref.json" << QByteArray("{\"Card\": {}}\n")
                                            << ": a report is a JSON lines file; name one that ends in .jsonl";
        QTest::newRow("a text file") << "notes.txt" << QByteArray("a note\n")
                                     << ": a report is a JSON lines file; name one that ends in .jsonl";
        QTest::newRow("another tool's lines")
            << "other.jsonl" << QByteArray("{\"level\":\"info\"}\n")
            << ":1: not a record of this tool's selftest report (no field \"step\"); nothing was added. Name a new "
               "file, or one this tool began";
        QTest::newRow("not JSON") << "text.jsonl" << QByteArray("\nstep,verdict\n")
                                  << ":2: not a record of this tool's selftest report (not a JSON object); nothing was "
                                     "added. Name a new file, or one this tool began";
        QTest::newRow("another tool's report")
            << "theirs.jsonl"
            << QByteArray("{\"step\":\"a\",\"verdict\":\"pass\",\"schemaVersion\":1,\"tool\":\"x 2\"}\n")
            << ":1: not a record of this tool's selftest report (its tool is \"x 2\", not kavrel-m1-cli or "
               "kavrel-m1-station); nothing "
               "was added. Name a new file, or one this tool began";
    }
    void jsonLinesOnlyGoToAReportOfTheirOwn()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, existing);
        QFETCH(QString, reason);
        QTemporaryDir reports;
        const QString path = reports.filePath(name);
        if (!existing.isEmpty())
            QVERIFY(writeFile(path, existing));
        const Check checked = CheckJsonLinesReport(path);
        QCOMPARE(checked.message(), reason.isEmpty() ? QString() : path + reason);
        if (!reason.isEmpty())
            QCOMPARE(contents(path), existing);
    }

    void junitNamesTheFailedStep()
    {
        const QString path = dir.filePath("one.xml");
        const Check added = AddToJunitReport(path, detectFailed());
        QVERIFY2(added.ok(), qPrintable(added.message()));
        const JunitFile junit = readJunit(contents(path));
        QVERIFY2(junit.error.isEmpty(), qPrintable(junit.error));
        QCOMPARE(junit.root, QStringLiteral("testsuites"));
        QCOMPARE(junit.suites.size(), 1);
        const TestSuite &suite = junit.suites.first();
        QCOMPARE(suite.attributes.value("name"), QStringLiteral("kavrel-m1 selftest"));
        QCOMPARE(suite.attributes.value("tests"), QStringLiteral("6"));
        QCOMPARE(suite.attributes.value("failures"), QStringLiteral("1"));
        QCOMPARE(suite.attributes.value("errors"), QStringLiteral("0"));
        QCOMPARE(suite.attributes.value("skipped"), QStringLiteral("3"));
        QCOMPARE(suite.attributes.value("time"), QStringLiteral("0.479"));
        QCOMPARE(suite.attributes.value("timestamp"), QStringLiteral("2026-12-16T07:31:01"));
        QCOMPARE(suite.properties,
                 (QMap<QString, QString>{
                     {"unit", "M1000001"}, {"station", "bench 3"}, {"operator", "Ana"}, {"referenceUid", "1A2B3C4D"}}));
        QStringList names;
        for (const TestCase &testCase : suite.cases) {
            names.append(testCase.name);
            QCOMPARE(testCase.classname, QStringLiteral("kavrel-m1.selftest"));
        }
        QCOMPARE(names, QStringList({"link", "version", "detect", "read", "write", "timing"}));
        for (int i : {0, 1}) {
            QVERIFY(!suite.cases[i].hasFailure);
            QVERIFY(!suite.cases[i].hasSkipped);
        }
        QVERIFY(suite.cases[2].hasFailure);
        QCOMPARE(suite.cases[2].failure, QStringLiteral("17/20 (limit 20/20, UID 1A2B3C4D)"));
        for (int i : {3, 4, 5}) {
            QVERIFY(suite.cases[i].hasSkipped);
            QVERIFY(!suite.cases[i].hasFailure);
            QCOMPARE(suite.cases[i].skipped, QStringLiteral("not run: detect failed"));
        }
        QCOMPARE(junit.attributes.value("tests"), QStringLiteral("6"));
        QCOMPARE(junit.attributes.value("failures"), QStringLiteral("1"));
    }

    // Each run adds its unit to those there; the file is replaced whole,
    // never written in place: a link to the old file keeps the old report.
    void junitCollectsUnitsAndIsReplacedWhole()
    {
        const QString path = dir.filePath("collected.xml");
        QVERIFY(AddToJunitReport(path, detectFailed()).ok());
        const QByteArray first = contents(path);
        const QString earlier = dir.filePath("collected-earlier.xml");
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(earlier).constData()), 0);
        const Check added = AddToJunitReport(path, passedUnit());
        QVERIFY2(added.ok(), qPrintable(added.message()));
        QCOMPARE(contents(earlier), first);
        const JunitFile junit = readJunit(contents(path));
        QVERIFY2(junit.error.isEmpty(), qPrintable(junit.error));
        QCOMPARE(junit.suites.size(), 2);
        QCOMPARE(junit.suites[0].properties.value("unit"), QStringLiteral("M1000001"));
        QCOMPARE(junit.suites[0].cases[2].failure, QStringLiteral("17/20 (limit 20/20, UID 1A2B3C4D)"));
        QCOMPARE(junit.suites[0].cases.size(), 6);
        QCOMPARE(junit.suites[1].properties, (QMap<QString, QString>{{"unit", "M1000002"}, {"station", "bench 3"}}));
        QCOMPARE(junit.suites[1].attributes.value("failures"), QStringLiteral("0"));
        QCOMPARE(junit.suites[1].attributes.value("skipped"), QStringLiteral("0"));
        QCOMPARE(junit.suites[1].attributes.value("time"), QStringLiteral("3.000"));
        QCOMPARE(junit.attributes.value("tests"), QStringLiteral("12"));
        QCOMPARE(junit.attributes.value("failures"), QStringLiteral("1"));
        QCOMPARE(junit.attributes.value("skipped"), QStringLiteral("3"));
        QCOMPARE(junit.attributes.value("time"), QStringLiteral("3.479"));
        // The earlier unit is kept as it was written.
        const QByteArray suiteStart = "<testsuite ";
        const qsizetype from = first.indexOf(suiteStart);
        const QByteArray firstSuite = first.mid(from, first.indexOf("</testsuite>") + 12 - from);
        QVERIFY(contents(path).contains(firstSuite));
    }

    // A file that is not such a report would lose what it holds.
    void junitFilesOfAnotherShapeAreLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<QString>("reason");
        QTest::newRow("one testsuite")
            << QByteArray("<?xml version=\"1.0\"?>\n<testsuite name=\"other\"/>\n")
            << ":2: its root is <testsuite>, not <testsuites>; nothing was added. Name a new "
               "file, or one this tool wrote";
        QTest::newRow("not XML") << QByteArray("<testsuites>\n<testsuite>\n</testsuites>\n")
                                 << ":3: not a JUnit report this tool can add to: Opening and ending tag mismatch.; "
                                    "nothing was added. Name a new file, or one this tool wrote";
    }
    void junitFilesOfAnotherShapeAreLeftAlone()
    {
        QFETCH(QByteArray, existing);
        QFETCH(QString, reason);
        const QString path = dir.filePath("other.xml");
        QVERIFY(writeFile(path, existing));
        QCOMPARE(CheckJunitReport(path).message(), path + reason);
        const Check added = AddToJunitReport(path, passedUnit());
        QCOMPARE(added.message(), path + reason);
        QCOMPARE(contents(path), existing);
    }

    void reportTargets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("new file") << "new.jsonl"
                                  << "";
        QTest::newRow("existing file") << "existing.xml"
                                       << "";
        QTest::newRow("folder") << ""
                                << "--report DIR: is a folder, not a regular file, and is left as it is; name a "
                                   "regular file to write";
        QTest::newRow("missing folder")
            << "missing/unit.jsonl"
            << "--report DIR/missing/unit.jsonl cannot be written: DIR/missing: no such folder; "
               "make it first or name another";
    }
    void reportTargets()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir targets;
        QVERIFY(targets.isValid());
        QVERIFY(writeFile(targets.filePath("existing.xml"), "<testsuites/>"));
        const QString path = name.isEmpty() ? targets.path() : targets.filePath(name);
        const Check checked = CheckReportTarget(path, QStringLiteral("--report"));
        QCOMPARE(checked.message(), QString(reason).replace("DIR", targets.path()));
        if (!reason.isEmpty())
            QCOMPARE(checked.kind(), FailureKind::File);
    }
};

QTEST_APPLESS_MAIN(SelftestReportsTest)
#include "tst_selftest_reports.moc"
