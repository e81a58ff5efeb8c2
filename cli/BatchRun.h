#pragma once

#include "cli/CardIssuing.h"
#include "cli/CardRecord.h"
#include "cli/CommonOptions.h"
#include "result/Result.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <string>

namespace kavrel::reader {
class ReaderSession;
}

namespace kavrel::cli {

class Output;

// A batch: one job on card after card, as an operator lays them on the reader.

struct BatchSettings {
    int count = 0;       // cards to get done; 0: until SIGINT or SIGTERM
    bool repeat = false; // a card already done in this run is done again, not skipped
    std::string log;     // .csv or .jsonl file that gets one record a card
};

// --count, --repeat and --log; logFields names what a record of this job holds.
void AddBatchSwitches(CLI::App *sub, BatchSettings &settings, const std::string &logFields);

// The job on one card, on the session that found it, given the card's record
// so far (the UID, the job's name and template). It fills in the
// outcome, the block counts, the file and the reason; the batch adds the time
// and the figures.
using CardJob = std::function<CardRecord(reader::ReaderSession &session, CardRecord record)>;

// A batch's job: what every card's record starts with (the job's name and
// template), for a restore the template the cards are claimed for in the
// records store, and the work on one card.
struct BatchJob {
    QString name;         // "restore" or "dump"
    QString templateFile; // batch restore: the dump file written to the cards
    std::optional<CardIssuing::Template> claims;
    CardJob run;
};

// Opens the log, the records store, then the reader, then, until interrupted
// or --count cards are done: waits for a card (G every 250 ms, with one line
// on standard error that it waits), runs the job unless the card is to be
// skipped (CardIssuing), adds its log record and reports its line, and only
// then records it in the store, so a store that is slow or gone never keeps
// a card done from being reported; then waits for the card to leave the field
// (G refused, or another card's UID). Ends with a summary of the cards done,
// failed and skipped; a card that failed and was then done counts as done
// (its failed attempts are in the log). Done when every card that failed was
// done later and the reader kept answering; a File failure when the log
// or a card's file cannot be written (CardRecord::halt); a Store failure when the store cannot be reached at the
// start or before a card is written, or can take nothing more after a card;
// and however the batch ends, a Store failure naming every card that is not
// in the store.
result::Check RunBatch(const BatchSettings &settings, const CommonOptions &common, Output &out, const BatchJob &job);

} // namespace kavrel::cli
