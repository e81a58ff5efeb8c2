#pragma once

#include "result/Result.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace kavrel::files {

// A file read whole, and never more than maxBytes of it: a file that holds
// more is refused with TooLargeFailure, also one that grows while it is read,
// so no outside file can fill the memory. A file that cannot be opened or
// read is "NAME: cannot be read: <the system's reason>" (FailureKind::File).

// "NAME: N bytes, more than TOOLARGE (at most MAX)" (FailureKind::Input);
// tooLarge ends the sentence: "any dump", "a key file may hold". For a device
// whose size is not known, N is the bytes read: one more than the limit.
result::Failure TooLargeFailure(const QString &name, qint64 size, qint64 maxBytes, const QString &tooLarge);
// "NAME: cannot be read: REASON" (FailureKind::File).
result::Failure UnreadableFailure(const QString &name, const QString &reason);

// Refuses a path that is not a regular file (CheckRegularFile) before
// opening it.
result::Result<QByteArray> ReadBounded(const QString &path, qint64 maxBytes, const QString &tooLarge);

// An open device (standard input) read to its end; name names it.
result::Result<QByteArray> ReadBounded(QIODevice &device, const QString &name, qint64 maxBytes,
                                       const QString &tooLarge);

} // namespace kavrel::files
