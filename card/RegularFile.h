#pragma once

#include "card/Namespace.h"

#include <QString>

#include <optional>

namespace kavrel::card {

// Files are read and replaced only when they are regular files (or symbolic
// links to one): opening a FIFO waits for a writer for ever, reading a device
// may never end, and replacing a device node or a folder with a file breaks
// what stood there.

enum class FileUse { Read, Replace };

// Why path is refused, without the path: "is a FIFO, not a regular file; ...".
// None for a regular file and for a path that does not exist (opening it
// then says why).
std::optional<QString> NotRegularFileReason(const QString &path, FileUse use);

} // namespace kavrel::card
