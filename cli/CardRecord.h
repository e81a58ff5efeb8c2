#pragma once

#include "card/Uid.h"
#include "reader/CardRestore.h"
#include "result/Failure.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavrel::cli {

// What became of one card of a batch, as its line, its JSON entry and its log
// record tell it.
struct CardRecord {
    enum class Outcome { Done, Failed, Skipped };

    explicit CardRecord(card::Uid card)
        : uid(std::move(card))
    {}

    card::Uid uid;
    QDateTime time;       // when the job ended, UTC
    QString job;          // "restore" or "dump"
    QString templateFile; // batch restore: the dump file written to the card
    QString file;         // batch dump: the file the card went to
    Outcome outcome = Outcome::Failed;
    std::optional<reader::RestoreTally> tally; // batch restore: blocks by what became of them
    double seconds = 0;                        // from the card found to the job done and verified
    int exchanges = 0;
    qint64 replyBytes = 0; // bytes of the card's reply frames, for the time they take on the wire
    QString reason;        // why it failed or was skipped
    bool stopped = false;  // the job stopped before its end (reader or card gone, interrupted)
    // What ends the batch after this card: its dump file could not be
    // written, and no other card's would be.
    std::optional<result::Failure> halt;

    QString outcomeName() const;
    // "1A2B3C4D done in 1.25 s: 215 blocks written, ..."
    QString line() const;
    QJsonObject json() const;
    // The CSV columns, in the order of csvRow().
    static QStringList csvHeader();
    QStringList csvRow() const;
};

} // namespace kavrel::cli
