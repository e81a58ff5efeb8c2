#pragma once

#include "station/CardIssuing.h"
#include "stationui/tiles/TileJob.h"

#include <QCoreApplication>
#include <QString>

namespace kavrel::stationui {

// The words of a card issuing tile, through tr(): what the station found of
// a card is data, and the window says it in its own words, naming no option.
class CardTexts {
    Q_DECLARE_TR_FUNCTIONS(CardTexts)
public:
    // What the verdict rests on: "row 3"; "card holds data: block 5 holds
    // 0102..."; "stopped: ...; it keeps row 3 and gets it again when it is laid again".
    static QString Detail(const CardVerdict &verdict);
    // Why a card was not issued: "card holds data: block 5 holds 0102...",
    // "the card was revoked on ...; a revoked card is never issued", ...
    static QString Refusal(const station::IssueSkip &skip);
    // "no row of job badges is left: every row is issued or another card's"
    static QString NoRowLeft(const QString &job);
    // The verdict's detail with why the store did not take the card's record.
    static QString NotRecorded(const QString &detail, const QString &why);
};

} // namespace kavrel::stationui
