#pragma once

#include "card/Uid.h"
#include "result/Result.h"

#include <QString>

namespace kavrel::station {

// Where a dump of the card goes when no file is named: hf-mf-<UID>-dump.EXT in
// the folder, or hf-mf-<UID>-dump-1.EXT, -2 and so on when that name is
// taken, so a dump named from the UID never replaces a file. The name is
// taken by making the file, empty, in the same step (exclusively, as O_EXCL
// does), so two runs at once never get the same name; the dump then replaces
// that empty file whole. Unless kept, the empty file is removed again when
// the object goes, so a dump that fails or stops leaves no empty file.
class ReservedDumpFile {
public:
    // folder: empty for the current folder. "PATH: cannot be made: REASON"
    // (FailureKind::File) when no file can be made in the folder.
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

} // namespace kavrel::station
