#pragma once

#include "stationui/tiles/TileState.h"

#include <QCoreApplication>
#include <QString>

namespace kavrel::stationui {

// The words a tile shows and a screen reader says, through tr().
class TileTexts {
    Q_DECLARE_TR_FUNCTIONS(TileTexts)
public:
    // "Reader 2, /dev/ttyUSB1"
    static QString Title(const TileState &state);
    // "unit M1000001", "card 04A1B2C3, row 3", "label M1000001", "unit M1000001; next: label
    // M1000002"; empty before either.
    static QString Subject(const TileState &state);
    // "waiting for a unit", "testing: detect", "issuing: writing block 3 of 7", ...
    static QString Activity(const TileState &state, bool issuing);
    // "PASS", "FAIL", "ISSUED", "NOT ISSUED", "FAILED", "INTERRUPTED", "TO REWORK"; empty before a verdict.
    static QString VerdictWord(TileVerdict verdict);
    // What the verdict rests on: "detect 18/20 (limit 20/20), to rework"; empty for a plain pass.
    static QString VerdictDetail(const TileState &state);
    // The verdict with its detail: "FAIL, detect 18/20 (limit 20/20), to rework".
    static QString Verdict(const TileState &state);
    // What a screen reader says of the tile: "Reader 2, /dev/ttyUSB1: FAIL, detect 18 of 20 (limit 20 of 20)".
    static QString Spoken(const TileState &state, bool issuing);
    // "detect 18/20 (limit 20/20)"
    static QString UnitFailure(const UnitVerdict &verdict);
    // "during detect: no verdict"
    static QString NoVerdict(selftest::StepName step);
    // "18/20" as "18 of 20", which a screen reader says as people do.
    static QString SpokenFigures(const QString &text);
};

} // namespace kavrel::stationui
