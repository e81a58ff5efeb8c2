#include "selftest/Step.h"

namespace kavrel::selftest {

QString StepNameText(StepName step)
{
    switch (step) {
    case StepName::Link:
        return QStringLiteral("link");
    case StepName::Version:
        return QStringLiteral("version");
    case StepName::Detect:
        return QStringLiteral("detect");
    case StepName::Read:
        return QStringLiteral("read");
    case StepName::Write:
        return QStringLiteral("write");
    case StepName::Timing:
        return QStringLiteral("timing");
    }
    return {};
}

QString VerdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass:
        return QStringLiteral("pass");
    case Verdict::Fail:
        return QStringLiteral("fail");
    case Verdict::NotRun:
        return QStringLiteral("not run");
    }
    return {};
}

} // namespace kavrel::selftest
