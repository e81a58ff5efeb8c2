#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <array>

namespace kavrel::selftest {

// The steps of the production test, in the order they run.
enum class StepName { Link, Version, Detect, Read, Write, Timing };
inline constexpr std::array<StepName, 6> AllSteps{StepName::Link, StepName::Version, StepName::Detect,
                                                  StepName::Read, StepName::Write,   StepName::Timing};

// "link", "version", "detect", "read", "write", "timing": the names every
// output line and report uses.
QString StepNameText(StepName step);

enum class Verdict { Pass, Fail, NotRun };

// "pass", "fail", "not run".
QString VerdictText(Verdict verdict);

// A measurement or a limit: as people read it on the output line ("17/20")
// and as the reports hold it ({"seen": 17, "tries": 20}).
struct Figure {
    QString text;
    QJsonValue json;
};

// One step of one unit.
struct StepResult {
    StepName step = StepName::Link;
    Verdict verdict = Verdict::NotRun;
    Figure measured; // empty for a step not run
    Figure limit;
    QDateTime startedAt; // UTC; invalid for a step not run
    double seconds = 0;
};

} // namespace kavrel::selftest
