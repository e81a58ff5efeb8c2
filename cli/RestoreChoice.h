#pragma once

#include "cli/CommonOptions.h"
#include "reader/CardRestore.h"
#include "result/Result.h"
#include "station/RestoreJob.h"

#include <QList>
#include <QString>

namespace kavrel::cli {

class Output;

// What restore and batch restore share: their switches, the template
// loaded and planned before anything is sent, and the plan's lines.

struct RestoreSwitches {
    reader::RestoreOptions restore;
    bool verify = false;
    bool dryRun = false;
};

// --block0, --trailers, --allow-permanent, --trust-key-b, --verify and
// --dry-run. verifyHelp says what --verify does for this subcommand.
void AddRestoreSwitches(CLI::App *sub, RestoreSwitches &switches, const std::string &verifyHelp);

// "block 7 (sector 1)"
QString RestoreBlockName(int block);

// Loads the dump file (warning on what it says against itself) and the keys
// (--key, --keys), and plans the writes (station::PrepareRestore). Refused,
// saying which file, line and why, when the file or a key file does not
// load: nothing is sent unless the whole file loaded.
result::Result<station::PreparedRestore> ChosenRestore(const QString &path, const reader::RestoreOptions &options,
                                                       const CommonOptions &common, Output &out);

// The sectors the file does not hold at all, which the plan leaves out, said
// in one line ("sectors 16-39 (blocks 64-255): unknown in the file, not
// written") and as "sectorsUnknownInFile"; nothing when the file holds every
// sector.
void ReportSectorsUnknownInFile(const QList<reader::RestoreStep> &plan, Output &out);

// --dry-run: the plan block by block (what, with which key) and a summary;
// nothing is sent. Incomplete when a block is refused to protect the card.
result::Check PrintRestorePlan(const station::PreparedRestore &prepared, Output &out);

} // namespace kavrel::cli
