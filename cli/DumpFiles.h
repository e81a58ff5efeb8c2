#pragma once

#include "card/DumpFile.h"
#include "card/Uid.h"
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

// A dump file as read: the card and the format it was read in.
struct LoadedDump {
    card::CardImage image;
    card::DumpFormat format = card::DumpFormat::Json;
};

// Reads a dump file, warning on out of what the file says against itself;
// refused, naming the file, line and reason, when it cannot be read or does
// not parse. Standard input is read in --format, else in the format its
// contents show (card::DumpFormatOfContents).
result::Result<LoadedDump> LoadDumpAndFormat(const QString &path, const CommonOptions &options, Output &out);
// The card alone.
result::Result<card::CardImage> LoadDump(const QString &path, const CommonOptions &options, Output &out);

// Writes a dump file, warning when the format cannot keep unknown bytes and
// some were written as 00; refused, saying why, when it cannot be written.
// formatFrom: the path whose extension tells the format, when not path's own
// (a dump's FILE.partial has FILE's format).
result::Check SaveDump(const QString &path, const card::CardImage &image, const CommonOptions &options, Output &out,
                       const QString &formatFrom = {});

// The format name of --format, json when none is given: the extension of the
// dump files named from the UID.
QString ChosenFormatName(const CommonOptions &options);

// Where a dump of the card goes when no file is named: hf-mf-<UID>-dump.EXT in
// the folder, or hf-mf-<UID>-dump-1.EXT, -2 and so on when that name is
// taken, so a dump named from the UID never replaces a file. The name is
// taken by making the file, empty, in the same step (exclusively, as O_EXCL
// does), so two runs at once never get the same name; the dump then replaces
// that empty file whole. Unless kept, the empty file is removed again when
// the object goes, so a dump that fails or stops leaves no empty file.
class ReservedDumpFile {
public:
    // "PATH: cannot be made: REASON" (FailureKind::File) when no file can
    // be made in the folder.
    static result::Result<ReservedDumpFile> Take(const QString &folder, const card::Uid &uid, const QString &extension);
    ReservedDumpFile(ReservedDumpFile &&other) noexcept;
    ReservedDumpFile &operator=(ReservedDumpFile &&other) = delete;
    ~ReservedDumpFile();

    const QString &path() const { return path_; }
    // The dump is in the file: it stays.
    void keep() { path_.clear(); }
    // Nothing goes under the name (a dump that stopped): the empty file goes now.
    void release();

private:
    explicit ReservedDumpFile(const QString &path)
        : path_(path)
    {}

    QString path_; // empty once kept or released
};

} // namespace kavrel::cli
