#pragma once

#include "card/Uid.h"
#include "issuing/CardCheck.h"
#include "records/Claim.h"
#include "records/IssueJob.h"
#include "records/Record.h"
#include "records/Revocation.h"
#include "result/Result.h"
#include "station/StationRecords.h"

#include <QSet>
#include <QString>

#include <optional>

namespace kavrel::station {

// Why a card was not written.
struct IssueSkip {
    enum class Why {
        DoneInThisRun, // without a store: this batch did the card already
        Issued,        // the store says it was issued with the template
        BeingIssued,   // another station writes it now
        Revoked,       // the card was revoked: it is never issued again
        // A card issuing job's:
        HoldsRow,  // the card was issued its row of the job already
        NoRowLeft, // every row of the job is issued or another card's: the batch ends
        HoldsData, // the card holds data that is neither the factory's nor the job's for it
    };
    Why why = Why::DoneInThisRun;
    // Issued: the record of the issue; none when the store no longer holds it.
    std::optional<records::Record> issue;
    // BeingIssued: who writes it, since when.
    records::ClaimHolding holding;
    // Revoked: when, where and why.
    std::optional<records::Revocation> revocation;
    // HoldsRow, NoRowLeft: the job; HoldsRow: the row the card holds.
    QString job;
    std::optional<records::IssueRow> row;
    // HoldsData: the first block that holds it.
    std::optional<issuing::ForeignBlock> held;
};

// The skip as a record says it: "card 0D000002 was issued at station-A on
// 2026-12-16 10:42 UTC; skipped", the store's text (another station's)
// escaped.
QString IssueSkipText(const card::Uid &uid, const IssueSkip &skip);

// Whether a batch writes a card, and the record of what became of it. With a
// records store, a restore claims the card for its template first: a card
// issued already, at any station sharing the store, or being issued at
// another one now, is skipped; a restore that did not succeed lets its claim
// go. Without one, a card done in this run is skipped. repeat does a card
// again either way. Dumps are only recorded. A card issuing job's card
// takes its row of the job first (RecordStore::takeIssueRow): a card issued
// its row already, a revoked one, or one for which no row is left, is
// skipped; once written the row is issued, and a card that failed keeps it
// for its next try.
class CardIssuing {
public:
    // claims: a restore claims each card for the template its record names
    // (templateSha256); a dump does not.
    CardIssuing(StationRecords &records, bool claims, bool repeat);
    // Each card takes a row of the job, in the store (records are on).
    CardIssuing(StationRecords &records, const QString &job);

    // Before the job, given the card and its record so far: none to go
    // ahead, or why it is skipped, the record then the skip's (in the store
    // too). A Store failure: the card must not be written.
    result::Result<std::optional<IssueSkip>> before(const card::Uid &uid, records::Record &card);
    // After the job: the card's record into the store (finishing its claim,
    // or its row: issued when the card was, given back to the queue when the
    // card was refused for its data and had not had the row before, else
    // failed, kept for the card). A failure when the store did not take it;
    // the card is not in the store.
    result::Check after(const card::Uid &uid, const records::Record &record);
    // The row the card in hand took of the job; none before, or when it
    // took none.
    const std::optional<records::IssueRow> &row() const { return row_; }
    int recorded() const { return recorded_; }
    QString storeText() const { return records_.storeText(); }
    // False once the store was given up or lost: it takes nothing more.
    bool storeUsable() const { return records_.usable(); }

private:
    result::Result<std::optional<IssueSkip>> takeRow(const card::Uid &uid, records::Record &card);
    result::Check finishRow(const card::Uid &uid, const records::Record &record);

    StationRecords &records_;
    bool claims_ = false;
    bool repeat_ = false;
    QString job_;                          // a card issuing job's name; empty for a restore or a dump
    std::optional<records::Claim> claim_;  // the claim of the card in hand
    std::optional<records::IssueRow> row_; // the row of the card in hand
    bool rowAgain_ = false;                // the card had its row before, from a try that failed
    bool decided_ = false;                 // the card in hand was skipped before its job, and recorded
    QSet<card::Uid> done_;                 // without a store: the cards done in this run
    int recorded_ = 0;
};

} // namespace kavrel::station
