#pragma once

#include "stationui/tiles/TileJob.h"

#include <QString>

#include <optional>

namespace kavrel::stationui {

// What a tile is doing.
enum class TileActivity {
    Stopped,
    Waiting,   // for a unit to answer, or a card to be laid
    ScanLabel, // for the operator to scan the next unit's label
    Testing,
    Issuing,
    TakeAway, // the verdict is in: for the unit or card to go
    ReaderGone,
};

// What the tile's last unit or card came to; it stays until the next one starts.
enum class TileVerdict { None, Pass, Fail, Issued, NotIssued, CardFailed, Interrupted, ToRework };

// A tile as the window shows it, without widgets.
struct TileState {
    int number = 1;         // counted from 1, as the operator reads it
    QString name;           // the reader as given
    QString unit;           // the unit's serial number; empty for a card
    QString label;          // the label scanned for the next unit
    QString cardUid;        // the card's UID; empty for a unit
    std::optional<int> row; // the card's row of the job, from 0; none before it took one
    TileActivity activity = TileActivity::Stopped;
    QString doing; // the step, or why the reader is gone
    CardStage cardStage = CardStage::Reading;
    int progress = 0;
    int progressMax = 0; // 0: no progress to show
    TileVerdict verdict = TileVerdict::None;
    QString verdictDetail; // "detect 18/20 (limit 20/20)", "row 3", why a card was not issued
    bool toRework = false; // the unit failed once more than the retests allow
};

// The events of the tile's job, on the window's thread, each turning the
// state into the next.
namespace tile {

TileState Waiting(TileState state, bool scan);
TileState LabelScanned(TileState state, const QString &label);
// A unit that answered and what the tile made of it.
TileState UnitArrived(TileState state, const QString &serial, station::Admission admission);
TileState StepStarted(TileState state, selftest::StepName step);
TileState UnitDone(TileState state, const UnitVerdict &verdict, bool toRework);
TileState UnitInterrupted(TileState state, selftest::StepName step);
TileState CardFound(TileState state, const QString &uid);
TileState RowTaken(TileState state, int row);
TileState CardProgress(TileState state, CardStage stage, int done, int total);
TileState CardDone(TileState state, const CardVerdict &verdict);
TileState CardRecorded(TileState state, const std::optional<QString> &notRecorded);
TileState ReaderGone(TileState state, const QString &cause);
// cause: why the job ended by itself; empty when the operator stopped it.
TileState Stopped(TileState state, const QString &cause = {});

} // namespace tile

} // namespace kavrel::stationui
