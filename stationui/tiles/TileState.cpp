#include "stationui/tiles/TileState.h"

#include "stationui/tiles/CardTexts.h"
#include "stationui/tiles/TileTexts.h"

using kavrel::selftest::AllSteps;
using kavrel::selftest::StepName;
using kavrel::selftest::StepNameText;
using kavrel::station::Admission;

namespace kavrel::stationui::tile {

namespace {

// The next unit or card starts: the last verdict goes.
TileState started(TileState state, TileActivity activity)
{
    state.activity = activity;
    state.verdict = TileVerdict::None;
    state.verdictDetail.clear();
    state.toRework = false;
    state.doing.clear();
    state.progress = 0;
    state.progressMax = 0;
    return state;
}

TileState ended(TileState state, TileVerdict verdict, const QString &detail)
{
    state.activity = TileActivity::TakeAway;
    state.verdict = verdict;
    state.verdictDetail = detail;
    state.doing.clear();
    state.progressMax = 0;
    return state;
}

TileVerdict VerdictOf(CardVerdict::Outcome outcome)
{
    switch (outcome) {
    case CardVerdict::Outcome::Issued:
        return TileVerdict::Issued;
    case CardVerdict::Outcome::NotIssued:
        return TileVerdict::NotIssued;
    case CardVerdict::Outcome::Failed:
        return TileVerdict::CardFailed;
    case CardVerdict::Outcome::Interrupted:
        break;
    }
    return TileVerdict::Interrupted;
}

} // namespace

TileState Waiting(TileState state, bool scan)
{
    state.activity = scan && state.label.isEmpty() ? TileActivity::ScanLabel : TileActivity::Waiting;
    state.doing.clear();
    state.progressMax = 0;
    return state;
}

TileState LabelScanned(TileState state, const QString &label)
{
    state.label = label;
    if (state.activity == TileActivity::ScanLabel)
        state.activity = TileActivity::Waiting;
    return state;
}

TileState UnitArrived(TileState state, const QString &serial, Admission admission)
{
    state = started(std::move(state), TileActivity::Testing);
    state.unit = serial;
    state.cardUid.clear();
    state.label.clear();
    switch (admission) {
    case Admission::Test:
    case Admission::LabelDiffers: // its verdict comes once the job has recorded it
        return state;
    case Admission::ToRework:
        return ended(std::move(state), TileVerdict::ToRework, {});
    case Admission::Stop:
        break;
    }
    return Stopped(std::move(state));
}

TileState StepStarted(TileState state, StepName step)
{
    state.activity = TileActivity::Testing;
    state.doing = StepNameText(step);
    state.progress = int(std::find(AllSteps.cbegin(), AllSteps.cend(), step) - AllSteps.cbegin());
    state.progressMax = int(AllSteps.size());
    return state;
}

TileState UnitDone(TileState state, const UnitVerdict &verdict, bool toRework)
{
    state = ended(std::move(state), verdict.passed ? TileVerdict::Pass : TileVerdict::Fail,
                  verdict.passed ? QString() : TileTexts::UnitFailure(verdict));
    state.toRework = !verdict.passed && toRework;
    return state;
}

TileState UnitInterrupted(TileState state, StepName step)
{
    return ended(std::move(state), TileVerdict::Interrupted, TileTexts::NoVerdict(step));
}

TileState CardFound(TileState state, const QString &uid)
{
    state = started(std::move(state), TileActivity::Issuing);
    state.unit.clear();
    state.cardUid = uid;
    state.row.reset();
    state.cardStage = CardStage::Reading;
    return state;
}

TileState RowTaken(TileState state, int row)
{
    state.row = row;
    return state;
}

TileState CardProgress(TileState state, CardStage stage, int done, int total)
{
    state.activity = TileActivity::Issuing;
    state.cardStage = stage;
    state.progress = done;
    state.progressMax = total;
    return state;
}

TileState CardDone(TileState state, const CardVerdict &verdict)
{
    if (verdict.row)
        state.row = verdict.row;
    return ended(std::move(state), VerdictOf(verdict.outcome), CardTexts::Detail(verdict));
}

TileState CardRecorded(TileState state, const std::optional<QString> &notRecorded)
{
    if (notRecorded)
        state.verdictDetail = CardTexts::NotRecorded(state.verdictDetail, *notRecorded);
    return state;
}

TileState ReaderGone(TileState state, const QString &cause)
{
    state.activity = TileActivity::ReaderGone;
    state.doing = cause;
    state.progressMax = 0;
    return state;
}

TileState Stopped(TileState state, const QString &cause)
{
    state.activity = TileActivity::Stopped;
    state.doing = cause;
    state.progressMax = 0;
    return state;
}

} // namespace kavrel::stationui::tile
