#include "selftest/StepLimits.h"

#include "card/BlockAddressText.h"
#include "result/PrintableText.h"
#include "selftest/ReplyTiming.h"

#include <QJsonObject>

using kavrel::card::BlockAddressName;
using kavrel::result::PrintableText;

namespace kavrel::selftest {

Figure StepLimit(StepName step, const Limits &limits, const std::optional<QString> &referenceUid)
{
    switch (step) {
    case StepName::Link:
        return {QStringLiteral("serial number of %1 characters").arg(SerialNumberLength),
                QJsonObject{{QStringLiteral("serialNumberLength"), SerialNumberLength}}};
    case StepName::Version: {
        const QString pattern = limits.version.pattern();
        if (pattern.isEmpty())
            return {QStringLiteral("any text"), QJsonObject{{QStringLiteral("pattern"), QJsonValue::Null}}};
        return {QStringLiteral("matches \"%1\"").arg(PrintableText(pattern)),
                QJsonObject{{QStringLiteral("pattern"), pattern}}};
    }
    case StepName::Detect: {
        QString text = QStringLiteral("%1/%2").arg(limits.detectMin).arg(limits.detectTries);
        if (referenceUid)
            text += QStringLiteral(", UID %1").arg(*referenceUid);
        return {text,
                QJsonObject{{QStringLiteral("min"), limits.detectMin},
                            {QStringLiteral("tries"), limits.detectTries},
                            {QStringLiteral("uid"), referenceUid ? QJsonValue(*referenceUid) : QJsonValue()}}};
    }
    case StepName::Read:
        return {referenceUid ? QStringLiteral("all equal to the reference") : QStringLiteral("all read"),
                QJsonObject{{QStringLiteral("reference"), referenceUid.has_value()}}};
    case StepName::Write: {
        const int block = limits.scratchBlock;
        return {BlockAddressName(block) + QStringLiteral(" written and put back"),
                QJsonObject{{QStringLiteral("block"), block}}};
    }
    case StepName::Timing:
        return ReplyLimitFigure(limits.replyMs, TestCommands());
    }
    return {};
}

} // namespace kavrel::selftest
