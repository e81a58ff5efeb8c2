#include "station/ModuleTestFiles.h"

#include "card/DumpFile.h"
#include "card/DumpFormat.h"
#include "config/Settings.h"
#include "selftest/JsonLinesReport.h"
#include "selftest/JunitReport.h"
#include "selftest/LimitsFile.h"
#include "selftest/ReportTarget.h"

using kavrel::card::CardImage;
using kavrel::card::DumpFormatOfPath;
using kavrel::card::Key;
using kavrel::card::ReadDumpFile;
using kavrel::config::DefaultKeyText;
using kavrel::config::LoadOperatorSettings;
using kavrel::result::Check;
using kavrel::result::Refused;
using kavrel::result::Result;
using kavrel::selftest::CheckJsonLinesReport;
using kavrel::selftest::CheckJunitReport;
using kavrel::selftest::CheckReportTarget;
using kavrel::selftest::Limits;
using kavrel::selftest::LoadLimits;

namespace kavrel::station {

Result<ModuleTestPlan> LoadModuleTestPlan(const QString &limitsFile, const QString &referenceFile, const Key &key)
{
    ModuleTestPlan plan;
    plan.key = key;
    if (!limitsFile.isEmpty()) {
        Result<Limits> limits = LoadLimits(limitsFile);
        if (!limits.ok())
            return limits.failure();
        plan.limits = limits.value();
    }
    if (referenceFile.isEmpty())
        return plan;
    const auto format = DumpFormatOfPath(referenceFile);
    if (!format)
        return Refused(QStringLiteral("%1: the extension does not tell the dump format (.json, .mct, .bin, .mfd, .eml)")
                           .arg(referenceFile));
    Result<CardImage> reference = ReadDumpFile(referenceFile, *format);
    if (!reference.ok())
        return reference.failure();
    plan.reference = reference.value();
    plan.referenceFile = referenceFile;
    if (const Check compares = CheckReferenceCompares(plan); !compares.ok())
        return compares.failure();
    return plan;
}

Key KeyFromSettings()
{
    // The settings give 12 hexadecimal digits, or else the default's.
    return Key::FromHex(LoadOperatorSettings().defaultKey.toLatin1())
        .value_or(*Key::FromHex(QByteArray(DefaultKeyText)));
}

Check CheckReferenceCompares(const ModuleTestPlan &plan)
{
    if (plan.readStepCompares())
        return {};
    return Refused(QStringLiteral("--reference %1 knows no data block of sectors 1-3, which the read step compares "
                                  "with the card; dump the reference card whole (kavrel-m1-cli dump %1)")
                       .arg(plan.referenceFile));
}

Check CheckModuleTestReports(const QString &jsonLinesReport, const QString &junitReport)
{
    if (!jsonLinesReport.isEmpty()) {
        if (const Check target = CheckReportTarget(jsonLinesReport, QStringLiteral("--report")); !target.ok())
            return target;
        if (const Check lines = CheckJsonLinesReport(jsonLinesReport); !lines.ok())
            return lines;
    }
    if (junitReport.isEmpty())
        return {};
    if (const Check target = CheckReportTarget(junitReport, QStringLiteral("--junit")); !target.ok())
        return target;
    return CheckJunitReport(junitReport);
}

} // namespace kavrel::station
