#pragma once

#include "card/DumpFile.h"
#include "cli/CommonOptions.h"
#include "result/Result.h"

#include <QByteArray>
#include <QString>

namespace kavrel::cli {

class Output;

// "-" as a dump file is standard input to read or standard output to write
// (IsStandardStream, ClaimStandardOutput in cli/Output.h).

// The format of a dump file: by its extension, else by --format; "-" has no
// extension and is json by default to write (LoadDump tells standard input's
// from what comes). Refused when neither tells.
result::Result<card::DumpFormat> ChosenDumpFormat(const QString &path, const CommonOptions &options);

// A dump can be written to path: standard output, or a regular file (or none
// yet) in a folder where files can be made (CheckWritableTarget), whose
// format the extension or --format tells; what the path is comes first, so
// a folder is said to be one rather than to lack an extension. Checked
// before the work whose result goes there.
result::Check CheckDumpTarget(const QString &path, const CommonOptions &options);

// A dump file as read: the card, the format it was read in, and the bytes
// it was read from.
struct LoadedDump {
    card::CardImage image;
    card::DumpFormat format = card::DumpFormat::Json;
    QByteArray contents;
};

// Reads a dump file, warning on out of what the file says against itself;
// refused, naming the file, line and reason, when it cannot be read or does
// not parse. Standard input is read in --format, else in the format its
// contents show (card::DumpFormatOfContents).
result::Result<LoadedDump> LoadDumpAndFormat(const QString &path, const CommonOptions &options, Output &out);
// The card alone.
result::Result<card::CardImage> LoadDump(const QString &path, const CommonOptions &options, Output &out);

// Writes a dump file, warning when the format cannot keep unknown bytes and
// some were written as 00 (WarnLossy); refused, saying why, when it cannot
// be written.
result::Check SaveDump(const QString &path, const card::CardImage &image, const CommonOptions &options, Output &out);
// "PATH: this format cannot mark unknown bytes; 12 were written as 00"
void WarnLossy(const QString &where, qsizetype zeroedBytes, Output &out);

// The dump files named from the UID: --format, json when none is given, as
// their extension and their format.
struct UidNamedFormat {
    QString extension;
    card::DumpFormat format = card::DumpFormat::Json;
};
UidNamedFormat ChosenUidNamedFormat(const CommonOptions &options);

} // namespace kavrel::cli
