#pragma once

#include "card/Uid.h"
#include "cli/ReaderChoice.h"
#include "result/Result.h"
#include "station/BatchCard.h"
#include "station/BatchRun.h"

#include <QString>

namespace kavrel::cli {

class Output;

// What the tool says while a batch runs: one line on standard error each
// time it waits for a card, one line a card on standard output as soon as the
// card is reported, and a line on standard error for a card the store did not
// take. The port is remembered once the reader answered.
class BatchLines : public station::BatchObserver {
public:
    BatchLines(Output &out, ReaderPortChoice port);

    void readerOpened() override;
    void waitingForCard() override;
    void cardReported(const station::BatchCard &card) override;
    void notRecorded(const card::Uid &uid, const result::Failure &failure) override;

private:
    Output &out_;
    ReaderPortChoice port_;
};

// "1A2B3C4D done in 1.25 s: 215 blocks written, ..."
QString BatchCardLine(const station::BatchCard &card);

// The summary line ("batch: done 20, failed 0, skipped 1") with what
// stopped the batch, and its members of the JSON document, among them every
// card's entry as the log has it. Then the batch's result: done when every
// card that failed was done later and the reader kept answering; a File
// failure when the log or a card's file could not be written; a Store
// failure when the store could not claim a card or can take nothing more;
// and however the batch ended, a Store failure naming every card that is
// not in the store. logged: the batch had a log, which keeps those cards.
result::Check ReportBatch(const station::BatchSummary &summary, bool logged, Output &out);

} // namespace kavrel::cli
