#pragma once

#include "card/CardImage.h"
#include "card/DumpFormat.h"
#include "card/FixedBytes.h"
#include "card/Uid.h"
#include "issuing/KeyDiversification.h"
#include "link/Cancellation.h"
#include "reader/CardDump.h"
#include "reader/KeySearch.h"
#include "result/Result.h"
#include "station/BatchCard.h"
#include "station/CardJobObserver.h"
#include "station/StationRecords.h"

#include <QList>
#include <QString>

#include <optional>

namespace kavrel::reader {
class ReaderSession;
}

namespace kavrel::station {

// A dump: the whole card read with the keys given, into a dump file.

// Every byte is known but a key B the access bits hide.
bool DumpComplete(const reader::DumpResult &result);
// The dump stopped before a single byte was read.
bool NothingRead(const reader::DumpResult &result);

// Where a dump goes.
enum class DumpTo {
    File,     // replaced by the dump; what a stop leaves goes beside it, to FILE.partial
    FreeName, // a name from the UID that no file has (ReservedDumpFile)
    Observer, // the front end takes it (DumpObserver::deliver); nothing after a stop
};

// The card's own keys a dump tries besides the keys given: in every sector,
// the key A diversified from the master key with the card's UID and these
// system bytes, for reading an issued card.
struct OwnKeysFrom {
    issuing::MasterKey master;
    QByteArray system;
};

struct DumpSetup {
    QString device; // a device path or a URL
    QList<card::Key> keys;
    DumpTo to = DumpTo::FreeName;
    QString file;                                     // File: the dump file
    QString folder;                                   // FreeName: where the name is taken; empty for the current folder
    QString extension;                                // FreeName: the name's extension
    card::DumpFormat format = card::DumpFormat::Json; // what is written, .partial too
    StationRecords records;                           // opened for this job alone
    std::optional<OwnKeysFrom> ownKeys = std::nullopt; // tried besides keys
};

// What a front end hears while a card is dumped, on the job's thread.
class DumpObserver : public CardJobObserver {
public:
    // The card as read, before anything is saved.
    virtual void cardRead(const reader::DumpResult &, int /*exchanges*/) {}
    // DumpTo::Observer: the card read to the end of the dump. A failure
    // (it could not be taken) fails the job.
    virtual result::Check deliver(const card::CardImage &) { return {}; }
};

// How a dump ended: every byte known (but a hidden key B) and saved; or
// bytes unknown, or not saved; or stopped before its end.
enum class DumpVerdict { Done, Failed, Stopped };

struct DumpReport {
    // The card dumped; none when the port did not open, the reader did not
    // answer or no card answered (notStarted says why).
    std::optional<card::Uid> uid;
    std::optional<result::Failure> notStarted;
    reader::DumpResult result;
    int exchanges = 0;
    // The file the dump goes to: the one named, or the free name taken;
    // empty when the front end takes it or no free name could be taken.
    QString path;
    // The file written: the dump's, or path.partial after a stop; empty
    // when none was.
    QString written;
    // The format cannot mark unknown bytes: they were written as 00.
    bool lossy = false;
    // Why the dump (or what a stop left) is not where it should be: no free
    // name, a file that could not be written, the front end refused it.
    std::optional<result::Failure> notSaved;
    DumpVerdict verdict = DumpVerdict::Failed;
    // The store did not take the record.
    std::optional<result::Failure> notRecorded;
};

// Opens the reader, names the card (TakeUpCard), reads it with progress to
// the observer, saves it and records the job. What a stop leaves never
// replaces a file: it goes to FILE.partial (DumpTo::File, and beside the free
// name), unless nothing was read. cancel gives up any wait on the line and
// the store.
DumpReport RunDumpJob(DumpSetup setup, const link::Cancellation &cancel, DumpObserver &observer);

// A batch's dump: every card under a free name in the folder.
struct DumpToFolder {
    QList<card::Key> keys;
    QString folder;
    QString extension;
    card::DumpFormat format = card::DumpFormat::Json;
};

// A batch's dump of one card, on the session that found it; nothing is
// written after a stop. A name that cannot be taken or a file that cannot be
// written halts the batch (BatchCard::halt): no other card's could be.
BatchCard DumpBatchCard(reader::ReaderSession &session, BatchCard card, const DumpToFolder &dump,
                        const reader::ProgressCallback &progress);

} // namespace kavrel::station
