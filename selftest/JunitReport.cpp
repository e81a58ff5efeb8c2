#include "selftest/JunitReport.h"

#include "card/LoadError.h"
#include "files/BoundedRead.h"
#include "files/FileLock.h"
#include "files/FileReplacement.h"
#include "selftest/ResultLines.h"

#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using kavrel::card::LoadFailure;
using kavrel::files::FileLock;
using kavrel::files::ReadBounded;
using kavrel::files::ReplaceFile;
using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::selftest {

namespace {

const QString SuitesElement = QStringLiteral("testsuites");
const QString SuiteElement = QStringLiteral("testsuite");
const QString SuiteName = QStringLiteral("kavrel-m1 selftest");
const QString CaseClassName = QStringLiteral("kavrel-m1.selftest");

struct Counts {
    int tests = 0;
    int failures = 0;
    int errors = 0;
    int skipped = 0;
    double seconds = 0;

    void add(const Counts &other)
    {
        tests += other.tests;
        failures += other.failures;
        errors += other.errors;
        skipped += other.skipped;
        seconds += other.seconds;
    }
};

Counts unitCounts(const UnitResult &unit)
{
    Counts counts;
    for (const StepResult &step : unit.steps()) {
        ++counts.tests;
        counts.failures += step.verdict == Verdict::Fail ? 1 : 0;
        counts.skipped += step.verdict == Verdict::NotRun ? 1 : 0;
    }
    counts.seconds = unit.seconds();
    return counts;
}

QString secondsText(double seconds)
{
    return QString::number(seconds, 'f', 3);
}

void writeCounts(QXmlStreamWriter &xml, const Counts &counts)
{
    xml.writeAttribute(QStringLiteral("tests"), QString::number(counts.tests));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(counts.failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(counts.errors));
    xml.writeAttribute(QStringLiteral("skipped"), QString::number(counts.skipped));
    xml.writeAttribute(QStringLiteral("time"), secondsText(counts.seconds));
}

// A shift's units, a few kilobytes each, fit many times over; a file larger
// than this is read and rewritten for no unit.
constexpr qint64 MaxReportSize = 64 * 1024 * 1024;

// The report's contents; empty when there is no file yet.
Result<QByteArray> existingReport(const QString &path)
{
    if (!QFileInfo::exists(path))
        return QByteArray();
    return ReadBounded(path, MaxReportSize, QStringLiteral("a JUnit report this tool adds to"));
}

// Goes through the suites of an existing report: adds up their counts and,
// given copy, writes everything inside the root into it. Refused when the
// report is not one this tool can add to.
Result<Counts> walkSuites(const QByteArray &report, const QString &path, QXmlStreamWriter *copy)
{
    Counts counts;
    if (report.trimmed().isEmpty())
        return counts;
    QXmlStreamReader xml(report);
    int depth = 0;
    while (!xml.atEnd()) {
        bool insideRoot = false;
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1 && xml.name() != SuitesElement)
                return LoadFailure(path, int(xml.lineNumber()),
                                   QStringLiteral("its root is <%1>, not <testsuites>; nothing was added. Name a new "
                                                  "file, or one this tool wrote")
                                       .arg(xml.name()));
            if (depth == 2 && xml.name() == SuiteElement) {
                const QXmlStreamAttributes attributes = xml.attributes();
                counts.add({attributes.value(QStringLiteral("tests")).toInt(),
                            attributes.value(QStringLiteral("failures")).toInt(),
                            attributes.value(QStringLiteral("errors")).toInt(),
                            attributes.value(QStringLiteral("skipped")).toInt(),
                            attributes.value(QStringLiteral("time")).toDouble()});
            }
            insideRoot = depth >= 2;
            break;
        case QXmlStreamReader::EndElement:
            insideRoot = depth >= 2;
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // The writer indents on its own.
            insideRoot = depth >= 1 && !xml.isWhitespace();
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            insideRoot = depth >= 1;
            break;
        default:
            break;
        }
        if (copy && insideRoot)
            copy->writeCurrentToken(xml);
    }
    if (xml.hasError())
        return LoadFailure(path, int(xml.lineNumber()),
                           QStringLiteral("not a JUnit report this tool can add to: %1; nothing was added. Name a new "
                                          "file, or one this tool wrote")
                               .arg(xml.errorString()));
    return counts;
}

void writeProperty(QXmlStreamWriter &xml, const QString &name, const QString &value)
{
    if (value.isEmpty())
        return;
    xml.writeStartElement(QStringLiteral("property"));
    xml.writeAttribute(QStringLiteral("name"), name);
    xml.writeAttribute(QStringLiteral("value"), value);
    xml.writeEndElement();
}

void writeTestCase(QXmlStreamWriter &xml, const StepResult &step, const std::optional<StepResult> &failed)
{
    xml.writeStartElement(QStringLiteral("testcase"));
    xml.writeAttribute(QStringLiteral("name"), StepNameText(step.step));
    xml.writeAttribute(QStringLiteral("classname"), CaseClassName);
    xml.writeAttribute(QStringLiteral("time"), secondsText(step.seconds));
    switch (step.verdict) {
    case Verdict::Pass:
        if (!step.measured.text.isEmpty())
            xml.writeTextElement(QStringLiteral("system-out"), step.measured.text);
        break;
    case Verdict::Fail:
        xml.writeStartElement(QStringLiteral("failure"));
        xml.writeAttribute(QStringLiteral("message"), JudgedText(step));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("fail"));
        xml.writeCharacters(QStringLiteral("measured: %1\nlimit: %2").arg(step.measured.text, step.limit.text));
        xml.writeEndElement();
        break;
    case Verdict::NotRun:
        xml.writeStartElement(QStringLiteral("skipped"));
        xml.writeAttribute(QStringLiteral("message"),
                           failed ? QStringLiteral("not run: %1 failed").arg(StepNameText(failed->step))
                                  : QStringLiteral("not run"));
        xml.writeEndElement();
        break;
    }
    xml.writeEndElement();
}

void writeSuite(QXmlStreamWriter &xml, const UnitResult &unit)
{
    const UnitInfo &info = unit.info();
    xml.writeStartElement(SuiteElement);
    xml.writeAttribute(QStringLiteral("name"), SuiteName);
    writeCounts(xml, unitCounts(unit));
    // UTC, without a zone, as the JUnit schema writes a timestamp.
    if (unit.startedAt().isValid())
        xml.writeAttribute(QStringLiteral("timestamp"),
                           unit.startedAt().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
    xml.writeStartElement(QStringLiteral("properties"));
    writeProperty(xml, QStringLiteral("unit"), info.unit);
    writeProperty(xml, QStringLiteral("station"), info.station);
    writeProperty(xml, QStringLiteral("operator"), info.operatorName);
    writeProperty(xml, QStringLiteral("referenceUid"), info.referenceUid.value_or(QString()));
    xml.writeEndElement();
    const auto failed = unit.failedStep();
    for (const StepResult &step : unit.steps())
        writeTestCase(xml, step, failed);
    xml.writeEndElement();
}

} // namespace

Check CheckJunitReport(const QString &path)
{
    const Result<QByteArray> report = existingReport(path);
    if (!report.ok())
        return report.failure();
    if (const Result<Counts> counts = walkSuites(report.value(), path, nullptr); !counts.ok())
        return counts.failure();
    return {};
}

Check AddToJunitReport(const QString &path, const UnitResult &unit, const std::atomic<bool> *stop)
{
    // Another writer between the read and the replace would lose its unit.
    const Result<FileLock> held = FileLock::Take(path, QStringLiteral("the report"), FileLock::Among::Processes, stop);
    if (!held.ok())
        return held.failure();
    const Result<QByteArray> report = existingReport(path);
    if (!report.ok())
        return report.failure();
    const Result<Counts> existing = walkSuites(report.value(), path, nullptr);
    if (!existing.ok())
        return existing.failure();
    Counts all = existing.value();
    all.add(unitCounts(unit));

    QByteArray contents;
    QXmlStreamWriter xml(&contents);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(SuitesElement);
    xml.writeAttribute(QStringLiteral("name"), SuiteName);
    writeCounts(xml, all);
    // The same report passed the walk above, so the copy cannot be refused.
    (void)walkSuites(report.value(), path, &xml);
    writeSuite(xml, unit);
    xml.writeEndElement();
    xml.writeEndDocument();
    // Written whole or not at all: a run that breaks off leaves the file as it was.
    return ReplaceFile(path, contents);
}

} // namespace kavrel::selftest
