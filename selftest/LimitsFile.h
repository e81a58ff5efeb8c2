#pragma once

#include "result/Result.h"
#include "selftest/Limits.h"

#include <QByteArray>
#include <QString>

namespace kavrel::selftest {

// A limits file: a JSON object whose keys are all optional, e.g.
//   {"version": "^KAVREL-M1 V1\\.", "detect": {"tries": 20, "min": 20},
//    "replyMs": {"H60": 150}, "scratch": "1:0"}
// A key left out keeps its default (see Limits); detect's min defaults to its
// tries. scratch is SECTOR:BLOCK or an absolute block number, as text or as
// a number. Anything else is refused as "FILE:LINE: REASON" (the line where
// it can be found): unknown keys by name, values of the wrong type, a
// version pattern that does not compile, tries outside 1-1000, min outside
// 1-tries, a reply time that is not a positive number or names a command the
// test does not send, a scratch block that is block 0, a trailer or no block.
result::Result<Limits> ParseLimits(const QByteArray &contents, const QString &fileName);

// A limits file is a few lines; one larger than this is not one and is
// refused before it is read.
inline constexpr qint64 MaxLimitsFileSize = 1024 * 1024;

// Reads and parses the file at path; a path that is not a regular file or
// cannot be read is a File failure.
result::Result<Limits> LoadLimits(const QString &path);

} // namespace kavrel::selftest
