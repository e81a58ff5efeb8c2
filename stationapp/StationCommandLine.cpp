#include "stationapp/StationCommandLine.h"

#include "config/StationSettings.h"
#include "records/StoreUrl.h"
#include "result/PrintableText.h"
#include "station/BatchLog.h"
#include "station/ModuleTestFiles.h"
#include "station/StationChoice.h"
#include "station/StationRecords.h"
#include "stationapp/StationIssue.h"
#include "stationapp/StationJobs.h"

#include "Version.h"

#include <QCommandLineParser>

using kavrel::config::LoadStationSettings;
using kavrel::config::StationMode;
using kavrel::config::StationSettings;
using kavrel::records::StoreUrl;
using kavrel::result::Check;
using kavrel::result::PrintableText;
using kavrel::result::Refused;
using kavrel::result::Result;
using kavrel::station::BatchLog;
using kavrel::station::CheckModuleTestReports;
using kavrel::station::GivenName;
using kavrel::station::KeyFromSettings;
using kavrel::station::LoadModuleTestPlan;
using kavrel::station::PreparedIssue;
using kavrel::station::StationRecords;
using kavrel::station::StoreUrlFromSettings;
using kavrel::station::SystemOperatorName;
using kavrel::station::SystemStationName;
using kavrel::stationui::ParseStationReaders;
using kavrel::stationui::StationOptions;

namespace kavrel::stationapp {

namespace {

const QString HelpText
    = QStringLiteral("Usage: kavrel-m1-station [OPTION]... [test [TEST OPTION]... | issue JOB]\n"
                     "Open the KAVREL-M1 Station window: a tile per reader, each running the module's\n"
                     "production test on unit after unit (test) or a card issuing job on card after card\n"
                     "(issue), with a verdict that stays until the next unit or card, and the line's yield\n"
                     "from the records store.\n"
                     "\n"
                     "Options:\n"
                     "  --reader READER    a reader: a device path, a COM number (1-20) or a URL\n"
                     "                     (tcp://HOST:PORT, rfc2217://HOST:PORT); up to 8, one --reader\n"
                     "                     each; without any, the readers of the last start\n"
                     "  --station NAME     the station the records and reports name (default: the host name)\n"
                     "  --operator NAME    the operator they name (default: the login name)\n"
                     "  --records URL      the records store: sqlite:PATH, postgresql://..., or none\n"
                     "                     (default: the Records setting, else the default store)\n"
                     "  --line             the yield of every station that shares the store, not this one's\n"
                     "  -h, --help         show this help and exit\n"
                     "  -v, --version      show the version and exit\n"
                     "\n"
                     "Test options:\n"
                     "  --reference FILE   the reference card's dump\n"
                     "  --limits FILE      the limits file\n"
                     "  --report FILE      the JSON lines report each unit is added to (.jsonl)\n"
                     "  --junit FILE       the JUnit report each unit is added to (.xml)\n"
                     "  --scan             the operator scans each unit's label first; a unit whose serial\n"
                     "                     number differs fails\n"
                     "  --retests N        how often a unit that failed may be tested again (default 2)\n"
                     "\n"
                     "Issue options (JOB: the card issuing job's name in the records store):\n"
                     "  --master-key FILE  the job's master key file (only its owner may read it); default: the\n"
                     "                     file the job's fields name; read once, before the window opens\n"
                     "  --overwrite        issue a card that holds data of another use over it, instead of\n"
                     "                     refusing it\n"
                     "  --allow-permanent  write the template's trailers that fix something for good\n"
                     "  --trust-key-b      take key B in a .bin, .mfd or .eml template as the card's real key B\n"
                     "  --log FILE         add one record a card to FILE (.csv or .jsonl)\n"
                     "\n"
                     "Without test or issue, the job of the last start. Qt's standard options (-platform,\n"
                     "-style, ...) are accepted as well.\n"
                     "\n"
                     "Exit status:\n"
                     "  0  the window was closed, or help or version was shown\n"
                     "  2  the command line holds an option or argument that the program does not take, or\n"
                     "     names a limits or reference file that cannot be read, a report or log that cannot be\n"
                     "     written, or a card issuing job or master key file that cannot be read or is refused\n"
                     "\n"
                     "Settings: $XDG_CONFIG_HOME/TIRAX/KAVRELConfig.conf (by default\n"
                     "~/.config/TIRAX/KAVRELConfig.conf), its [Station] group, shared with the other programs.\n"
                     "\n"
                     "Full documentation: man kavrel-m1-station\n");

QString refusal(const QString &what)
{
    return QStringLiteral("kavrel-m1-station: %1\nTry 'kavrel-m1-station --help' for more information.\n").arg(what);
}

StationCommandLine refused(const QString &what)
{
    return {StationCommandLine::Request::Refuse, refusal(what), {}, false};
}

// A file the command line names cannot be read or written: no use of --help.
StationCommandLine notUsable(const QString &what)
{
    return {StationCommandLine::Request::Refuse, QStringLiteral("kavrel-m1-station: %1\n").arg(what), {}, false};
}

Result<QString> nameOption(const QCommandLineParser &parser, const QString &option, const QString &fallback)
{
    if (!parser.isSet(option))
        return fallback;
    const auto name = GivenName(parser.value(option));
    if (!name.ok())
        return Refused(QStringLiteral("--%1: %2").arg(option, name.message()));
    return name;
}

Result<StoreUrl> recordsOption(const QCommandLineParser &parser)
{
    if (!parser.isSet(QStringLiteral("records")))
        return StoreUrlFromSettings();
    const auto url = StoreUrl::Parse(parser.value(QStringLiteral("records")));
    if (!url.ok())
        return Refused(QStringLiteral("--records: %1").arg(url.message()));
    return url;
}

// The card issuing job read from the store, its master key from its file,
// and the log begun (a new one gets its header), for every tile.
Check takeUpIssue(StationOptions &options)
{
    Result<StationRecords> opened = StationRecords::Open(options.records, StationIdentityOf(options));
    if (!opened.ok())
        return opened.failure();
    StationRecords records = std::move(opened).value();
    Result<PreparedIssue> issue = PrepareStationIssue(records, options);
    if (!issue.ok())
        return issue.failure();
    options.issue = std::move(issue).value();
    if (options.issueLog.isEmpty())
        return {};
    if (const auto log = BatchLog::Open(options.issueLog); !log.ok())
        return log.failure();
    return {};
}

} // namespace

StationCommandLine ReadStationCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's own options are single-dash words (-platform, -stylesheet).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    for (const char *valued : {"reader", "station", "operator", "records", "reference", "limits", "report", "junit",
                               "retests", "master-key", "log"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(valued), {}, QStringLiteral("value")));
    for (const char *flag : {"line", "scan", "overwrite", "allow-permanent", "trust-key-b"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(flag)));
    const bool known = parser.parse(arguments);

    if (parser.isSet(help))
        return {StationCommandLine::Request::ShowHelp, HelpText, {}, false};
    if (parser.isSet(version))
        return {StationCommandLine::Request::ShowVersion,
                QStringLiteral("kavrel-m1-station %1\n").arg(KavrelVersion),
                {},
                false};
    if (!known) {
        StationCommandLine unknown = refused(parser.errorText());
        unknown.unknownOption = true;
        return unknown;
    }

    const StationSettings settings = LoadStationSettings();
    StationOptions options;
    options.mode = settings.mode;
    options.issueJob = settings.issueJob;
    const QStringList positional = parser.positionalArguments();
    const QString mode = positional.value(0);
    if (mode == QStringLiteral("test") && positional.size() == 1) {
        options.mode = StationMode::Test;
    } else if (mode == QStringLiteral("issue") && positional.size() == 2) {
        options.mode = StationMode::Issue;
        options.issueJob = positional[1];
    } else if (mode == QStringLiteral("issue") && positional.size() == 1) {
        return refused(QStringLiteral("issue takes the job's name: issue JOB"));
    } else if (!positional.isEmpty()) {
        const bool modeKnown = mode == QStringLiteral("test") || mode == QStringLiteral("issue");
        return refused(QStringLiteral("unexpected argument '%1'; the job is test or issue JOB")
                           .arg(PrintableText(positional.value(modeKnown ? positional.size() - 1 : 0))));
    }
    if (options.issuing()) {
        // The job's name is shown in the tiles and the messages, and stored.
        const auto job = GivenName(options.issueJob);
        if (!job.ok())
            return refused(QStringLiteral("%1: %2").arg(positional.size() == 2 ? QStringLiteral("JOB")
                                                                               : QStringLiteral("the IssueJob setting"),
                                                        job.message()));
    }
    for (const char *testOnly : {"reference", "limits", "report", "junit", "scan", "retests"}) {
        if (options.issuing() && parser.isSet(QString::fromLatin1(testOnly)))
            return refused(
                QStringLiteral("--%1 is an option of test, not of issue").arg(QString::fromLatin1(testOnly)));
    }
    for (const char *issueOnly : {"master-key", "overwrite", "allow-permanent", "trust-key-b", "log"}) {
        if (!options.issuing() && parser.isSet(QString::fromLatin1(issueOnly)))
            return refused(
                QStringLiteral("--%1 is an option of issue, not of test").arg(QString::fromLatin1(issueOnly)));
    }

    const bool readersGiven = parser.isSet(QStringLiteral("reader"));
    if (readersGiven || !settings.readers.isEmpty()) {
        const auto readers
            = ParseStationReaders(readersGiven ? parser.values(QStringLiteral("reader")) : settings.readers);
        if (!readers.ok())
            return refused(readersGiven ? QStringLiteral("--reader: %1").arg(readers.message())
                                        : QStringLiteral("the Station/Readers setting: %1").arg(readers.message()));
        options.readers = readers.value();
    }
    options.masterKeyFile = parser.value(QStringLiteral("master-key"));
    options.issueSwitches = {parser.isSet(QStringLiteral("overwrite")),
                             parser.isSet(QStringLiteral("allow-permanent")),
                             parser.isSet(QStringLiteral("trust-key-b")),
                             {KeyFromSettings()}};
    options.issueLog = parser.value(QStringLiteral("log"));
    options.jsonLinesReport = parser.value(QStringLiteral("report"));
    options.junitReport = parser.value(QStringLiteral("junit"));
    options.scan = parser.isSet(QStringLiteral("scan"));
    options.line = parser.isSet(QStringLiteral("line"));
    if (parser.isSet(QStringLiteral("retests"))) {
        bool isNumber = false;
        options.retests = parser.value(QStringLiteral("retests")).toInt(&isNumber);
        if (!isNumber || options.retests < 0)
            return refused(QStringLiteral("--retests: '%1' is no count; --retests takes a whole number from 0")
                               .arg(PrintableText(parser.value(QStringLiteral("retests")))));
    }
    const auto station = nameOption(parser, QStringLiteral("station"), SystemStationName());
    const auto operatorName = nameOption(parser, QStringLiteral("operator"), SystemOperatorName());
    const auto records = recordsOption(parser);
    if (!station.ok())
        return refused(station.message());
    if (!operatorName.ok())
        return refused(operatorName.message());
    if (!records.ok())
        return refused(records.message());
    options.station = station.value();
    options.operatorName = operatorName.value();
    options.records = records.value();
    if (options.issuing()) {
        // The job and its master key are read once, before any card is laid, as the tool does.
        if (const Check issue = takeUpIssue(options); !issue.ok())
            return notUsable(issue.message());
    } else {
        // Read and checked once, before any unit is tested, as the tool does.
        auto plan = LoadModuleTestPlan(parser.value(QStringLiteral("limits")),
                                       parser.value(QStringLiteral("reference")), KeyFromSettings());
        if (!plan.ok())
            return notUsable(plan.message());
        options.plan = std::move(plan).value();
        if (const auto reports = CheckModuleTestReports(options.jsonLinesReport, options.junitReport); !reports.ok())
            return notUsable(reports.message());
    }
    return {StationCommandLine::Request::OpenWindow, {}, options, readersGiven};
}

} // namespace kavrel::stationapp
