#pragma once

#include "result/Result.h"

#include <QString>

namespace kavrel::files {

// Files are read and replaced only when they are regular files (or symbolic
// links to one): opening a FIFO waits for a writer for ever, reading a device
// may never end, and replacing a device node or a folder with a file breaks
// what stood there.

enum class FileUse { Read, Replace };

// "a regular file", "a FIFO", "a folder", ... for a file's st_mode.
QString FileKindText(unsigned mode);

// Passes a regular file and a path that does not exist (opening it then says
// why); refuses anything else: "PATH: is a FIFO, not a regular file, ...".
result::Check CheckRegularFile(const QString &path, FileUse use);

// A folder that files can be made in: it exists, is a folder, and a file
// can be made there (one is made and removed again). what names it in the
// message ("--dir dumps").
result::Check CheckWritableFolder(const QString &folder, const QString &what);

// A file can be made or replaced at path: CheckRegularFile, and its folder
// passes CheckWritableFolder. Checked before a long read so that its work is
// not lost to a target that cannot take it.
result::Check CheckWritableTarget(const QString &path);

} // namespace kavrel::files
