#pragma once

#include "card/CardImage.h"
#include "card/DumpFormat.h"
#include "card/FixedBytes.h"
#include "card/Uid.h"
#include "link/Cancellation.h"
#include "reader/CardRestore.h"
#include "reader/KeySearch.h"
#include "reader/ReaderSession.h"
#include "result/Result.h"
#include "station/BatchCard.h"
#include "station/CardJobObserver.h"
#include "station/StationRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kavrel::station {

// A restore: a dump file, the template, written back to a card.

// The template as the front end read it.
struct RestoreTemplate {
    QString name; // as the operator named it
    card::CardImage image;
    card::DumpFormat format = card::DumpFormat::Json; // the format it was read in
    // The file's bytes; none for a template that came without a file
    // (standard input), which is told apart by its JSON form.
    std::optional<QByteArray> bytes;
};

struct PreparedRestore {
    QString file;
    // SHA-256 of the template's bytes: what the records store tells
    // templates apart by.
    QString sha256;
    QList<reader::RestoreStep> plan;
    // The keys given, then the file's own keys A: a card restored onto
    // itself already has them.
    QList<card::Key> keys;
};

// Plans the writes of the template; nothing is sent.
PreparedRestore PrepareRestore(const RestoreTemplate &source, const QList<card::Key> &given,
                               const reader::RestoreOptions &options);

// How a restore ended: every write step written (and verified where asked),
// nothing refused; or some left undone; or it stopped before its end.
enum class RestoreVerdict { Done, Failed, Stopped };

// A restore's result as a front end reports it.
struct RestoreReport {
    // The card the restore met; none when the port did not open, the reader
    // did not answer or no card answered (notStarted says why).
    std::optional<card::Uid> uid;
    std::optional<result::Failure> notStarted;
    reader::RestoreResult result;
    reader::RestoreTally tally;
    RestoreVerdict verdict = RestoreVerdict::Failed;
    // Another card answered in the middle: the restore stopped there.
    std::optional<reader::CardChange> cardChange;
    int exchanges = 0;
    // The store did not take the record.
    std::optional<result::Failure> notRecorded;
};

// Everything a restore of the card in the field needs.
struct RestoreSetup {
    QString device; // a device path or a URL
    PreparedRestore prepared;
    bool verify = false;    // read the written data blocks back
    StationRecords records; // opened for this job alone
};

// Opens the reader, names the card (TakeUpCard), writes the plan with
// progress to the observer, and records the job. cancel gives up any wait on
// the line and the store.
RestoreReport RunRestoreJob(RestoreSetup setup, const link::Cancellation &cancel, CardJobObserver &observer);

// A batch's restore of one card, on the session that found it: every written
// data block is read back, so a batch leaves no card unchecked. The card's
// record gets the outcome, the block counts and the reason.
BatchCard RestoreBatchCard(reader::ReaderSession &session, BatchCard card, const PreparedRestore &prepared,
                           const reader::ProgressCallback &progress);

} // namespace kavrel::station
