#include "selftest/LimitsFile.h"
#include "selftest/ReplyTiming.h"
#include "selftest/ResultLines.h"
#include "selftest/StepLimits.h"
#include "selftest/UnitResult.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using kavrel::result::Result;
using kavrel::selftest::CommandTiming;
using kavrel::selftest::Figure;
using kavrel::selftest::JudgeTiming;
using kavrel::selftest::Limits;
using kavrel::selftest::Median;
using kavrel::selftest::MsText;
using kavrel::selftest::ParseLimits;
using kavrel::selftest::ReplyTimes;
using kavrel::selftest::StepName;
using kavrel::selftest::StepOutcome;
using kavrel::selftest::StepResult;
using kavrel::selftest::TimeCommands;
using kavrel::selftest::TimingJudgement;
using kavrel::selftest::UnitInfo;
using kavrel::selftest::UnitResult;
using kavrel::selftest::Verdict;

Q_DECLARE_METATYPE(StepName)
Q_DECLARE_METATYPE(Verdict)

namespace {

QDateTime at(int second)
{
    return QDateTime(QDate(2026, 12, 16), QTime(7, 31, second), Qt::UTC);
}

StepOutcome passed(const QString &measured, double seconds = 0.1)
{
    return {true, {measured, measured}, at(0), seconds, std::nullopt};
}

StepOutcome failed(const QString &measured, double seconds = 0.1)
{
    return {false, {measured, measured}, at(0), seconds, std::nullopt};
}

UnitInfo benchUnit()
{
    return {QStringLiteral("M1000001"), QStringLiteral("bench 3"), QStringLiteral("Ana"), QStringLiteral("1A2B3C4D"),
            QStringLiteral("kavrel-m1-cli 0.1")};
}

QByteArray compact(const QJsonValue &value)
{
    return QJsonDocument(QJsonObject{{"v", value}}).toJson(QJsonDocument::Compact);
}

Limits parsedLimits(const QByteArray &json)
{
    const Result<Limits> limits = ParseLimits(json, QStringLiteral("limits.json"));
    return limits.ok() ? limits.value() : Limits();
}

} // namespace

// A unit's steps and verdicts, the lines the operator reads and the timing
// step's statistics.
class SelftestResultsTest : public QObject {
    Q_OBJECT

private slots:
    void stepsRunInOrderUntilTheFirstFailure()
    {
        UnitResult unit(benchUnit(), Limits());
        QList<StepName> asked;
        for (const StepOutcome &outcome : {passed("M1000001"), passed("KAVREL-M1 V1.07"), failed("17/20")}) {
            QVERIFY(unit.nextStep().has_value());
            asked.append(*unit.nextStep());
            unit.record(outcome);
        }
        QCOMPARE(asked, QList<StepName>({StepName::Link, StepName::Version, StepName::Detect}));
        QVERIFY(!unit.nextStep().has_value());
        // Nothing runs after a failed step.
        unit.record(passed("57/57 blocks equal"));
        QList<Verdict> verdicts;
        for (const StepResult &step : unit.steps())
            verdicts.append(step.verdict);
        QCOMPARE(verdicts,
                 QList<Verdict>(
                     {Verdict::Pass, Verdict::Pass, Verdict::Fail, Verdict::NotRun, Verdict::NotRun, Verdict::NotRun}));
        QVERIFY(!unit.passed());
        QCOMPARE(unit.stepsRun(), 3);
        QVERIFY(unit.failedStep().has_value());
        QCOMPARE(unit.failedStep()->step, StepName::Detect);
        QCOMPARE(unit.failedStep()->measured.text, QStringLiteral("17/20"));
        const StepResult &write = unit.steps()[4];
        QCOMPARE(write.step, StepName::Write);
        QVERIFY(write.measured.text.isEmpty());
        QVERIFY(!write.startedAt.isValid());
        QCOMPARE(write.limit.text, QStringLiteral("1:0 (block 4) written and put back"));
    }

    void aUnitPassesWhenEveryStepPassed()
    {
        UnitResult unit(benchUnit(), Limits());
        const QList<double> seconds{0.5, 0.2, 2.0, 0.4, 0.2, 0.1};
        for (int step = 0; step < seconds.size(); ++step) {
            QVERIFY(!unit.passed());
            unit.record({true, {}, at(step), seconds[step], std::nullopt});
        }
        QVERIFY(unit.passed());
        QVERIFY(!unit.nextStep().has_value());
        QVERIFY(!unit.failedStep().has_value());
        QCOMPARE(unit.stepsRun(), 6);
        QCOMPARE(unit.startedAt(), at(0));
        QVERIFY(qAbs(unit.seconds() - 3.4) < 1e-9);
    }

    void aStepMayJudgeAgainstANarrowerLimit()
    {
        UnitResult unit(benchUnit(), Limits());
        for (int step = 0; step < 5; ++step)
            unit.record(passed("fine"));
        StepOutcome timing = failed("H60 median 12 ms, worst 151 ms");
        timing.limit = Figure{QStringLiteral("H60 150 ms"), QJsonObject{{"H60", 150}}};
        unit.record(timing);
        QCOMPARE(unit.steps().last().limit.text, QStringLiteral("H60 150 ms"));
        QCOMPARE(unit.steps().last().limit.json, QJsonValue(QJsonObject{{"H60", 150}}));
        QCOMPARE(unit.steps()[2].limit.text, QStringLiteral("20/20, UID 1A2B3C4D"));
    }

    void stepLimits_data()
    {
        QTest::addColumn<QByteArray>("limits");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<StepName>("step");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("link") << QByteArray("{}") << "" << StepName::Link << "serial number of 8 characters"
                              << QByteArray(R"({"v":{"serialNumberLength":8}})");
        QTest::newRow("any version") << QByteArray("{}") << "" << StepName::Version << "any text"
                                     << QByteArray(R"({"v":{"pattern":null}})");
        QTest::newRow("version pattern") << QByteArray(R"({"version": "^KAVREL-M1 V1\\."})") << "" << StepName::Version
                                         << "matches \"^KAVREL-M1 V1\\.\""
                                         << QByteArray(R"({"v":{"pattern":"^KAVREL-M1 V1\\."}})");
        QTest::newRow("detect without a reference")
            << QByteArray(R"({"detect": {"tries": 10, "min": 8}})") << "" << StepName::Detect << "8/10"
            << QByteArray(R"({"v":{"min":8,"tries":10,"uid":null}})");
        QTest::newRow("detect with a reference")
            << QByteArray("{}") << "1A2B3C4D" << StepName::Detect << "20/20, UID 1A2B3C4D"
            << QByteArray(R"({"v":{"min":20,"tries":20,"uid":"1A2B3C4D"}})");
        QTest::newRow("read without a reference")
            << QByteArray("{}") << "" << StepName::Read << "all read" << QByteArray(R"({"v":{"reference":false}})");
        QTest::newRow("read with a reference")
            << QByteArray("{}") << "1A2B3C4D" << StepName::Read << "all equal to the reference"
            << QByteArray(R"({"v":{"reference":true}})");
        QTest::newRow("write in a large sector")
            << QByteArray(R"({"scratch": "33:2"})") << "" << StepName::Write << "33:2 (block 146) written and put back"
            << QByteArray(R"({"v":{"block":146}})");
        QTest::newRow("timing") << QByteArray(R"({"replyMs": {"G": 80, "H60": 300}})") << "" << StepName::Timing
                                << "S, V 100 ms; G 80 ms; H60, N60 300 ms; I60 150 ms; O60 1500 ms"
                                << QByteArray(
                                       R"({"v":{"G":80,"H60":300,"I60":150,"N60":300,"O60":1500,"S":100,"V":100}})");
    }
    void stepLimits()
    {
        QFETCH(QByteArray, limits);
        QFETCH(QString, reference);
        QFETCH(StepName, step);
        QFETCH(QString, text);
        QFETCH(QByteArray, json);
        const Figure limit = StepLimit(step, parsedLimits(limits),
                                       reference.isEmpty() ? std::nullopt : std::optional<QString>(reference));
        QCOMPARE(limit.text, text);
        QCOMPARE(compact(limit.json), json);
    }

    void stepLines_data()
    {
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("measured");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("line");
        QTest::newRow("pass") << Verdict::Pass << "20/20, UID 1A2B3C4D"
                              << "20/20"
                              << "PASS detect: 20/20, UID 1A2B3C4D";
        QTest::newRow("pass with nothing to show") << Verdict::Pass << ""
                                                   << "20/20"
                                                   << "PASS detect";
        QTest::newRow("fail") << Verdict::Fail << "17/20"
                              << "20/20"
                              << "FAIL detect: 17/20 (limit 20/20)";
        QTest::newRow("fail without a limit") << Verdict::Fail << "the port was lost"
                                              << ""
                                              << "FAIL detect: the port was lost";
        QTest::newRow("fail without a measurement") << Verdict::Fail << ""
                                                    << "20/20"
                                                    << "FAIL detect: (limit 20/20)";
        QTest::newRow("not run") << Verdict::NotRun << ""
                                 << "20/20"
                                 << "NOT RUN detect";
    }
    void stepLines()
    {
        QFETCH(Verdict, verdict);
        QFETCH(QString, measured);
        QFETCH(QString, limit);
        QFETCH(QString, line);
        const StepResult step{StepName::Detect, verdict, {measured, {}}, {limit, {}}, at(0), 0.2};
        QCOMPARE(StepLine(step), line);
    }

    // The last line: the unit and either its steps and time or the step
    // that failed, with what it measured against what it had to reach.
    void unitLines_data()
    {
        QTest::addColumn<QString>("serialNumber");
        QTest::addColumn<int>("passedSteps");
        QTest::addColumn<bool>("lastFails");
        QTest::addColumn<QString>("measured");
        QTest::addColumn<QString>("line");
        QTest::newRow("pass") << "M1000001" << 6 << false << ""
                              << "PASS unit M1000001 (6 steps, 3.4 s)";
        QTest::newRow("link") << "" << 0 << true << "no reply to S"
                              << "FAIL unit (serial number unknown): link no reply to S (limit serial number of 8 "
                                 "characters)";
        QTest::newRow("version")
            << "M1000001" << 1 << true << "\"KAVREL-M1 V2.00\""
            << "FAIL unit M1000001: version \"KAVREL-M1 V2.00\" (limit matches \"^KAVREL-M1 V1\\.\")";
        QTest::newRow("detect") << "M1000001" << 2 << true << "17/20"
                                << "FAIL unit M1000001: detect 17/20 (limit 20/20, UID 1A2B3C4D)";
        QTest::newRow("read") << "M1000001" << 3 << true << "56/57 blocks equal, block 9 differs"
                              << "FAIL unit M1000001: read 56/57 blocks equal, block 9 differs (limit all equal to the "
                                 "reference)";
        QTest::newRow("write") << "M1000001" << 4 << true << "block 4 read back as it was before the write"
                               << "FAIL unit M1000001: write block 4 read back as it was before the write (limit 1:0 "
                                  "(block 4) written and put back)";
        QTest::newRow("timing")
            << "M1000001" << 5 << true << "H60 median 12 ms, worst 151 ms"
            << "FAIL unit M1000001: timing H60 median 12 ms, worst 151 ms (limit S, V, G 100 ms; H60, "
               "I60 150 ms; N60 300 ms; O60 1500 ms)";
        QTest::newRow("ended early") << "M1000001" << 2 << false << ""
                                     << "FAIL unit M1000001: the test ended after 2 of 6 steps";
    }
    void unitLines()
    {
        QFETCH(QString, serialNumber);
        QFETCH(int, passedSteps);
        QFETCH(bool, lastFails);
        QFETCH(QString, measured);
        QFETCH(QString, line);
        UnitInfo info = benchUnit();
        info.unit.clear();
        UnitResult unit(info, parsedLimits(R"({"version": "^KAVREL-M1 V1\\."})"));
        if (!serialNumber.isEmpty())
            unit.setUnit(serialNumber);
        const QList<double> seconds{0.5, 0.2, 2.0, 0.4, 0.2, 0.1};
        for (int step = 0; step < passedSteps; ++step)
            unit.record(passed("fine", seconds[step]));
        if (lastFails)
            unit.record(failed(measured));
        QCOMPARE(UnitLine(unit), line);
    }

    void everyStepHasItsLine()
    {
        UnitResult unit(benchUnit(), Limits());
        unit.record(passed("M1000001"));
        unit.record(passed("KAVREL-M1 V1.07"));
        unit.record(failed("17/20"));
        QStringList lines;
        for (const StepResult &step : unit.steps())
            lines.append(StepLine(step));
        lines.append(UnitLine(unit));
        QCOMPARE(lines,
                 QStringList({"PASS link: M1000001", "PASS version: KAVREL-M1 V1.07",
                              "FAIL detect: 17/20 (limit 20/20, UID 1A2B3C4D)", "NOT RUN read", "NOT RUN write",
                              "NOT RUN timing", "FAIL unit M1000001: detect 17/20 (limit 20/20, UID 1A2B3C4D)"}));
    }

    void median_data()
    {
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<double>("median");
        QTest::newRow("one") << QList<int>{7} << 7.0;
        QTest::newRow("odd, unsorted") << QList<int>{30, 10, 20} << 20.0;
        QTest::newRow("even: the mean of the middle two") << QList<int>{4, 1, 3, 2} << 2.5;
        QTest::newRow("even, equal middle") << QList<int>{10, 12, 10, 3} << 10.0;
        QTest::newRow("an outlier does not move it") << QList<int>{12, 11, 900, 13, 12} << 12.0;
    }
    void median()
    {
        QFETCH(QList<int>, values);
        QFETCH(double, median);
        QCOMPARE(Median(values), median);
    }

    void commandsAreTimedInTheTestsOrder()
    {
        const ReplyTimes times{{"H60", {12, 15, 11, 14}}, {"S", {3, 4, 3}}, {"O60", {401}}, {"X", {5000}}};
        const QList<CommandTiming> timings = TimeCommands(times, Limits().replyMs);
        QCOMPARE(timings.size(), 3);
        QCOMPARE(timings[0].command, QStringLiteral("S"));
        QCOMPARE(timings[0].replies, 3);
        QCOMPARE(timings[0].medianMs, 3.0);
        QCOMPARE(timings[0].worstMs, 4);
        QCOMPARE(timings[0].limitMs, 100.0);
        QCOMPARE(timings[1].command, QStringLiteral("H60"));
        QCOMPARE(timings[1].medianMs, 13.0);
        QCOMPARE(timings[1].worstMs, 15);
        QCOMPARE(timings[1].limitMs, 150.0);
        QCOMPARE(timings[2].command, QStringLiteral("O60"));
        QCOMPARE(timings[2].worstMs, 401);
    }

    // The worst reply is judged: equal to the limit passes, beyond fails.
    void judgedAtTheBoundary_data()
    {
        QTest::addColumn<double>("limit");
        QTest::addColumn<int>("worst");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("limitText");
        const QString everyLimit = QStringLiteral("S, V, G 100 ms; H60, I60 150 ms; N60 300 ms; O60 1500 ms");
        QTest::newRow("below") << 150.0 << 149 << true << everyLimit;
        QTest::newRow("equal") << 150.0 << 150 << true << everyLimit;
        QTest::newRow("one over") << 150.0 << 151 << false << "H60 150 ms";
        QTest::newRow("under a fractional limit")
            << 150.5 << 150 << true << "S, V, G 100 ms; H60 150.5 ms; I60 150 ms; N60 300 ms; O60 1500 ms";
        QTest::newRow("over a fractional limit") << 150.5 << 151 << false << "H60 150.5 ms";
    }
    void judgedAtTheBoundary()
    {
        QFETCH(double, limit);
        QFETCH(int, worst);
        QFETCH(bool, passes);
        QFETCH(QString, limitText);
        QMap<QString, double> limits = Limits().replyMs;
        limits.insert(QStringLiteral("H60"), limit);
        const ReplyTimes times{{"S", {3}}, {"H60", {12, worst, 11}}};
        const TimingJudgement judged = JudgeTiming(TimeCommands(times, limits), limits);
        QCOMPARE(judged.passed, passes);
        QCOMPARE(judged.measured.text,
                 passes ? QStringLiteral("median/worst S 3/3 ms, H60 12/%1 ms").arg(worst)
                        : QStringLiteral("H60 median 12 ms, worst %1 ms").arg(worst));
        QCOMPARE(judged.limit.text, limitText);
    }

    // Only the commands over their limits are named, equal limits together;
    // the JSON keeps every command.
    void timingFailureNamesTheCommandsOverTheirLimits()
    {
        const QMap<QString, double> limits = Limits().replyMs;
        const ReplyTimes times{{"S", {3, 4}}, {"H60", {140, 180}}, {"I60", {20, 160, 30}}, {"O60", {1400, 1700}}};
        const TimingJudgement judged = JudgeTiming(TimeCommands(times, limits), limits);
        QVERIFY(!judged.passed);
        QCOMPARE(judged.measured.text,
                 QStringLiteral("H60 median 160 ms, worst 180 ms; I60 median 30 ms, worst 160 ms; "
                                "O60 median 1550 ms, worst 1700 ms"));
        QCOMPARE(judged.limit.text, QStringLiteral("H60, I60 150 ms; O60 1500 ms"));
        QCOMPARE(compact(judged.measured.json),
                 QByteArray(R"({"v":{"H60":{"medianMs":160,"replies":2,"worstMs":180},)"
                            R"("I60":{"medianMs":30,"replies":3,"worstMs":160},)"
                            R"("O60":{"medianMs":1550,"replies":2,"worstMs":1700},)"
                            R"("S":{"medianMs":3.5,"replies":2,"worstMs":4}}})"));
        QCOMPARE(compact(judged.limit.json),
                 QByteArray(R"({"v":{"G":100,"H60":150,"I60":150,"N60":300,"O60":1500,"S":100,"V":100}})"));
    }

    void nothingTimedFails()
    {
        const TimingJudgement judged = JudgeTiming({}, Limits().replyMs);
        QVERIFY(!judged.passed);
        QCOMPARE(judged.measured.text, QStringLiteral("no reply was timed"));
    }

    void millisecondsText_data()
    {
        QTest::addColumn<double>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 150.0 << "150";
        QTest::newRow("half") << 12.5 << "12.5";
        QTest::newRow("large") << 1500.0 << "1500";
    }
    void millisecondsText()
    {
        QFETCH(double, ms);
        QFETCH(QString, text);
        QCOMPARE(MsText(ms), text);
    }
};

QTEST_APPLESS_MAIN(SelftestResultsTest)
#include "tst_selftest_results.moc"
