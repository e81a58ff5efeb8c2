#pragma once

#include "cli/CardRecord.h"
#include "result/Result.h"
#include "station/StationRecords.h"

#include <QSet>

#include <optional>

namespace kavrel::cli {

// Whether a batch writes a card, and the record of what became of it. With a
// records store, a restore claims the card for its template first: a card
// issued already, at any station sharing the store, or being issued at
// another one now, is skipped; a restore that did not succeed lets its claim
// go. Without one, a card done in this run is skipped. --repeat does a card
// again either way. Dumps are only recorded.
class CardIssuing {
public:
    // claims: a restore's template, by name and SHA-256; none for a dump.
    struct Template {
        QString name;
        QString sha256;
    };
    CardIssuing(station::StationRecords &records, std::optional<Template> claims, bool repeat);

    // Before the job: none to go ahead, or the card's record as skipped (in
    // the store too). A Store failure: the card must not be written.
    result::Result<std::optional<CardRecord>> before(const CardRecord &card);
    // After the job: the card's record into the store (finishing its claim).
    // A failure when the store did not take it; the card is not in the store.
    result::Check after(const CardRecord &record);
    int recorded() const { return recorded_; }
    QString storeText() const { return records_.storeText(); }
    // False once the store was given up or lost: it takes nothing more.
    bool storeUsable() const { return records_.usable(); }

private:
    records::Record storeRecordOf(const CardRecord &card) const;

    station::StationRecords &records_;
    std::optional<Template> claims_;
    bool repeat_ = false;
    std::optional<records::Claim> claim_; // the claim of the card in hand
    QSet<card::Uid> done_;                // without a store: the cards done in this run
    QDateTime startedAt_;
    int recorded_ = 0;
};

} // namespace kavrel::cli
