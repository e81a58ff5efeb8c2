#pragma once

#include "tests/support/FileLines.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QXmlStreamReader>

// The units of the production test's reports as a test reads them back: each
// unit's name and its steps as "detect fail", in the order the file holds them.
struct ReportedUnit {
    QString unit;
    QStringList verdicts; // the JSON lines report ends them with the unit's own: "unit pass"
};

// The JSON lines report's units; empty, with why in error, when a line does
// not parse or a unit's lines are not whole (sequence 1, 2, ... of one unit
// ending with "step": "unit", no other unit's line between them).
inline QList<ReportedUnit> JsonLinesUnits(const QString &path, QString &error)
{
    QList<ReportedUnit> units;
    bool open = false;
    int number = 0;
    for (const QByteArray &line : FileLines(path)) {
        ++number;
        QJsonParseError parse;
        const QJsonObject record = QJsonDocument::fromJson(line, &parse).object();
        if (parse.error != QJsonParseError::NoError) {
            error = QStringLiteral("%1:%2 does not parse: %3").arg(path).arg(number).arg(parse.errorString());
            return {};
        }
        const int sequence = record.value("sequence").toInt();
        const QString unit = record.value("unit").toString();
        if (!open)
            units.append({unit, {}});
        if (sequence != units.last().verdicts.size() + 1 || unit != units.last().unit) {
            error = QStringLiteral("%1:%2 breaks into unit %3: %4").arg(path).arg(number).arg(units.last().unit, line);
            return {};
        }
        const QString step = record.value("step").toString();
        units.last().verdicts.append(step + ' ' + record.value("verdict").toString());
        open = step != QLatin1String("unit");
    }
    if (open) {
        error = QStringLiteral("%1 ends within unit %2").arg(path, units.last().unit);
        return {};
    }
    return units;
}

// The JUnit report's suites as units: each test case's verdict, "fail" for a
// <failure> with a message, "not run" for <skipped>, "pass" for neither.
inline QList<ReportedUnit> JunitUnits(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1 does not open").arg(path);
        return {};
    }
    QList<ReportedUnit> units;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"testsuite")
            units.append(ReportedUnit());
        else if (units.isEmpty())
            continue;
        else if (name == u"property" && xml.attributes().value("name") == u"unit")
            units.last().unit = xml.attributes().value("value").toString();
        else if (name == u"testcase")
            units.last().verdicts.append(xml.attributes().value("name").toString() + QStringLiteral(" pass"));
        else if (name == u"failure" && !units.last().verdicts.isEmpty() && !xml.attributes().value("message").isEmpty())
            units.last().verdicts.last().replace(QStringLiteral(" pass"), QStringLiteral(" fail"));
        else if (name == u"skipped" && !units.last().verdicts.isEmpty())
            units.last().verdicts.last().replace(QStringLiteral(" pass"), QStringLiteral(" not run"));
    }
    if (xml.hasError()) {
        error = QStringLiteral("%1 does not parse: %2").arg(path, xml.errorString());
        return {};
    }
    return units;
}
