#include "stationapp/IssuingJob.h"

#include "station/CardsOnDesk.h"
#include "stationapp/StationIssue.h"
#include "stationui/tiles/CardTexts.h"

#include <algorithm>

using kavrel::card::Uid;
using kavrel::link::Cancellation;
using kavrel::records::IssueRow;
using kavrel::records::RecordOutcome;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::Refused;
using kavrel::result::Result;
using kavrel::station::BatchCard;
using kavrel::station::DeskEnd;
using kavrel::station::DeskObserver;
using kavrel::station::DeskSetup;
using kavrel::station::PreparedIssue;
using kavrel::station::RunCardsOnDesk;
using kavrel::station::StationRecords;
using kavrel::stationui::CardStage;
using kavrel::stationui::CardTexts;
using kavrel::stationui::CardVerdict;
using kavrel::stationui::TileEvents;

namespace kavrel::stationapp {

namespace {

CardVerdict verdictOf(const BatchCard &card, const Cancellation &cancel)
{
    CardVerdict verdict;
    verdict.row = card.record.issueRow;
    if (card.skip) {
        verdict.outcome = CardVerdict::Outcome::NotIssued;
        verdict.skip = card.skip;
    } else if (card.record.outcome != RecordOutcome::Success) {
        verdict.outcome = cancel.interrupted() ? CardVerdict::Outcome::Interrupted : CardVerdict::Outcome::Failed;
        verdict.failure = card.record.reason;
    }
    return verdict;
}

// The batch's events as the tile's.
class CardRelay : public DeskObserver {
public:
    CardRelay(TileEvents &events, const Cancellation &cancel)
        : events_(events)
        , cancel_(cancel)
    {}

    void waitingForCard() override { events_.waiting(); }
    void cardFound(const Uid &uid) override
    {
        blocks_.reset();
        events_.cardFound(uid.text());
    }
    void rowTaken(const Uid &, const IssueRow &row) override { events_.rowTaken(row.number); }
    void cardChecked(const Uid &, int blocks) override
    {
        blocks_ = blocks;
        events_.cardProgress(CardStage::Writing, 0, blocks);
    }
    void progress(int done, int total) override
    {
        if (!blocks_) {
            events_.cardProgress(CardStage::Reading, done, total);
            return;
        }
        // The writes' steps begin with a search of the sectors they open.
        events_.cardProgress(CardStage::Writing, std::clamp(done - (total - *blocks_), 0, *blocks_), *blocks_);
    }
    void cardReported(const BatchCard &card) override { events_.cardDone(verdictOf(card, cancel_)); }
    void recorded(const Uid &) override { events_.cardRecorded(std::nullopt); }
    void notRecorded(const Uid &, const Failure &failure) override { events_.cardRecorded(failure.message); }
    void readerGone(const QString &cause) override { events_.readerGone(cause); }

private:
    TileEvents &events_;
    const Cancellation &cancel_;
    std::optional<int> blocks_; // the blocks the card in hand is given, once it was checked
};

} // namespace

Check IssuingJob::run(const Cancellation &cancel, TileEvents &events)
{
    // The store is given up with the tile's stop, after the grace that keeps
    // the record of the card in hand.
    Result<StationRecords> opened = StationRecords::Open(setup_.options.records, setup_.identity, cancel.flag());
    if (!opened.ok())
        return opened.failure();
    StationRecords records = std::move(opened).value();
    // Read before the window opened, unless the set-up dialog named another job since.
    const std::optional<PreparedIssue> &given = setup_.options.issue;
    const Result<PreparedIssue> issue = given && given->job == setup_.options.issueJob
        ? Result<PreparedIssue>(*given)
        : PrepareStationIssue(records, setup_.options);
    if (!issue.ok())
        return issue.failure();

    CardRelay relay(events, cancel);
    DeskSetup desk{setup_.device, issue.value(), setup_.options.issueLog, std::move(records)};
    const Result<DeskEnd> ended = RunCardsOnDesk(desk, cancel, relay);
    if (!ended.ok())
        return ended.failure();
    if (ended.value() == DeskEnd::NoRowLeft)
        return Refused(CardTexts::NoRowLeft(issue.value().job));
    return {};
}

} // namespace kavrel::stationapp
