#include "stationui/tiles/TileTexts.h"

#include "result/PrintableText.h"

#include <QRegularExpression>

using kavrel::result::PrintableText;
using kavrel::selftest::StepName;
using kavrel::selftest::StepNameText;

namespace kavrel::stationui {

QString TileTexts::Title(const TileState &state)
{
    return tr("Reader %1, %2").arg(state.number).arg(PrintableText(state.name));
}

QString TileTexts::Subject(const TileState &state)
{
    if (!state.cardUid.isEmpty())
        return state.row ? tr("card %1, row %2").arg(PrintableText(state.cardUid)).arg(*state.row)
                         : tr("card %1").arg(PrintableText(state.cardUid));
    // A label may be scanned for the next unit while this one is still in hand.
    const bool unitInHand = state.activity == TileActivity::Testing || state.activity == TileActivity::TakeAway;
    if (!state.unit.isEmpty() && (unitInHand || state.label.isEmpty())) {
        const QString unit = tr("unit %1").arg(PrintableText(state.unit));
        return state.label.isEmpty() ? unit : tr("%1; next: label %2").arg(unit, PrintableText(state.label));
    }
    if (!state.label.isEmpty())
        return tr("label %1").arg(PrintableText(state.label));
    return {};
}

QString TileTexts::Activity(const TileState &state, bool issuing)
{
    switch (state.activity) {
    case TileActivity::Stopped:
        return state.doing.isEmpty() ? tr("stopped") : tr("stopped: %1").arg(PrintableText(state.doing));
    case TileActivity::Waiting:
        return issuing ? tr("waiting for a card") : tr("waiting for a unit");
    case TileActivity::ScanLabel:
        return tr("scan the unit's label");
    case TileActivity::Testing:
        return state.doing.isEmpty() ? tr("testing") : tr("testing: %1").arg(state.doing);
    case TileActivity::Issuing:
        if (state.cardStage == CardStage::Reading)
            return tr("issuing: reading the card");
        return tr("issuing: writing block %1 of %2").arg(state.progress).arg(state.progressMax);
    case TileActivity::TakeAway:
        return issuing ? tr("take the card away") : tr("take the unit out");
    case TileActivity::ReaderGone:
        return tr("reader gone: %1").arg(PrintableText(state.doing));
    }
    return {};
}

QString TileTexts::VerdictWord(TileVerdict verdict)
{
    switch (verdict) {
    case TileVerdict::None:
        return {};
    case TileVerdict::Pass:
        return tr("PASS");
    case TileVerdict::Fail:
        return tr("FAIL");
    case TileVerdict::Issued:
        return tr("ISSUED");
    case TileVerdict::NotIssued:
        return tr("NOT ISSUED");
    case TileVerdict::CardFailed:
        return tr("FAILED");
    case TileVerdict::Interrupted:
        return tr("INTERRUPTED");
    case TileVerdict::ToRework:
        return tr("TO REWORK");
    }
    return {};
}

QString TileTexts::VerdictDetail(const TileState &state)
{
    QStringList parts;
    if (!state.verdictDetail.isEmpty())
        parts.append(PrintableText(state.verdictDetail));
    if (state.toRework)
        parts.append(tr("to rework"));
    return parts.join(QStringLiteral(", "));
}

QString TileTexts::Verdict(const TileState &state)
{
    const QString detail = VerdictDetail(state);
    return detail.isEmpty() ? VerdictWord(state.verdict) : tr("%1, %2").arg(VerdictWord(state.verdict), detail);
}

QString TileTexts::Spoken(const TileState &state, bool issuing)
{
    const QString what = state.verdict == TileVerdict::None ? Activity(state, issuing) : Verdict(state);
    return SpokenFigures(tr("%1: %2").arg(Title(state), what));
}

QString TileTexts::UnitFailure(const UnitVerdict &verdict)
{
    const QString step = verdict.failedStep ? StepNameText(*verdict.failedStep) : tr("a step");
    if (verdict.limit.isEmpty())
        return tr("%1 %2").arg(step, verdict.measured).trimmed();
    return tr("%1 %2 (limit %3)").arg(step, verdict.measured, verdict.limit);
}

QString TileTexts::NoVerdict(StepName step)
{
    return tr("during %1: no verdict").arg(StepNameText(step));
}

QString TileTexts::SpokenFigures(const QString &text)
{
    static const QRegularExpression fraction(QStringLiteral("(\\d+)/(\\d+)"));
    QString spoken = text;
    return spoken.replace(fraction, tr("\\1 of \\2"));
}

} // namespace kavrel::stationui
