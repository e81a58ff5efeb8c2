#include "station/ModuleTestSteps.h"

#include "result/CountedText.h"
#include "result/PrintableText.h"
#include "selftest/StepLimits.h"

#include <QJsonArray>
#include <QJsonObject>

using kavrel::card::Uid;
using kavrel::result::Counted;
using kavrel::result::Listed;
using kavrel::result::PrintableBytes;
using kavrel::selftest::Figure;
using kavrel::selftest::Limits;
using kavrel::selftest::SerialNumberLength;
using kavrel::selftest::TimeCommands;
using kavrel::selftest::TimingJudgement;

namespace kavrel::station {

Figure CauseFigure(const QString &cause)
{
    return {cause, QJsonObject{{QStringLiteral("cause"), cause}}};
}

StepVerdict LinkStep(StepContext &context)
{
    const auto serial = context.session.serialNumber();
    context.time(QStringLiteral("S"), serial);
    if (!serial.ok())
        return {false, CauseFigure(serial.message()), {}};
    // The unit's name goes into every line and report, so a terminal or an
    // XML file must be able to show it.
    context.serialNumber = PrintableBytes(serial.value());
    const QString &text = context.serialNumber;
    const QJsonObject json{{QStringLiteral("serialNumber"), text}};
    const qsizetype length = serial.value().size();
    if (length != SerialNumberLength)
        return {false,
                {QStringLiteral("serial number \"%1\" of %2")
                     .arg(text, Counted(length, QStringLiteral("character"), QStringLiteral("characters"))),
                 json},
                {}};
    return {true, {QStringLiteral("serial number ") + text, json}, {}};
}

StepVerdict VersionStep(StepContext &context)
{
    const auto version = context.session.version();
    context.time(QStringLiteral("V"), version);
    if (!version.ok())
        return {false, CauseFigure(version.message()), {}};
    context.versionText = PrintableBytes(version.value());
    const bool matches = context.plan.limits.version.match(context.versionText).hasMatch();
    return {matches, {context.versionText, QJsonObject{{QStringLiteral("version"), context.versionText}}}, {}};
}

StepVerdict DetectStep(StepContext &context)
{
    const Limits &limits = context.plan.limits;
    int seen = 0;
    int tries = 0;
    QList<Uid> cards;
    QString cause;
    while (tries < limits.detectTries) {
        const auto id = context.session.cardId();
        context.time(QStringLiteral("G"), id);
        ++tries;
        if (id.ok()) {
            ++seen;
            if (!cards.contains(id.value()))
                cards.append(id.value());
        } else if (context.session.lost()) {
            cause = id.message();
            break;
        }
    }
    if (cards.size() == 1)
        context.uid = cards.first();
    QStringList uids;
    for (const Uid &card : cards)
        uids.append(card.text());

    const std::optional<QString> referenceUid = context.plan.referenceUid();
    const bool sameCard = uids.size() <= 1 && (!referenceUid || uids == QStringList{*referenceUid});
    const bool passed = cause.isEmpty() && seen >= limits.detectMin && sameCard;
    QString text = QStringLiteral("%1/%2").arg(seen).arg(limits.detectTries);
    if (!uids.isEmpty())
        text += QStringLiteral(", ") + Listed(QStringLiteral("UID"), QStringLiteral("UIDs"), uids);
    if (!cause.isEmpty())
        text += QStringLiteral("; stopped after %1: %2")
                    .arg(Counted(tries, QStringLiteral("try"), QStringLiteral("tries")), cause);
    QJsonObject json{{QStringLiteral("seen"), seen},
                     {QStringLiteral("tries"), tries},
                     {QStringLiteral("uids"), QJsonArray::fromStringList(uids)}};
    if (!cause.isEmpty())
        json.insert(QStringLiteral("cause"), cause);
    return {passed, {text, json}, {}};
}

StepVerdict TimingStep(StepContext &context)
{
    const QMap<QString, double> &limitMs = context.plan.limits.replyMs;
    const TimingJudgement judged = JudgeTiming(TimeCommands(context.times, limitMs), limitMs);
    return {judged.passed, judged.measured, judged.limit};
}

} // namespace kavrel::station
