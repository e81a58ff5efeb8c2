#pragma once

#include "result/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace kavrel::files {

// What a file that records are added to (a log, a report) holds already, as
// far as adding to it needs: its first line that is not blank, and whether
// its last line ends. A file of nothing but blank lines, or none at all,
// holds no record.
struct AppendedContents {
    QByteArray firstLine;        // without its line break
    int firstLineNumber = 0;     // 1 for the file's first line; 0 when every line is blank
    bool endsWithNewline = true; // false when its last line was cut short (an editor, a full disk)

    bool blank() const { return firstLineNumber == 0; }
};

// Refuses a path that exists and is not a regular file (CheckRegularFile);
// "PATH: cannot be read: <the system's reason>" when it cannot be read.
result::Result<AppendedContents> ReadAppendedContents(const QString &path);

// "PATH:LINE: not a record of WHOSE (WHY); nothing was added. Name a new
// file, or one this tool began" (FailureKind::Input) for the file's first
// record.
result::Failure NotARecordOf(const QString &path, const AppendedContents &contents, const QString &whose,
                             const QString &why);

// The first record of a JSON lines file that holds any: refused
// (FailureKind::Input, naming the file and line) unless it is a JSON object
// with every one of fields, as the records of whose ("this tool's batch
// log") are, since records added under lines of another kind would mix with
// them or ruin that file.
result::Result<QJsonObject> JsonLinesHead(const QString &path, const AppendedContents &contents,
                                          const QStringList &fields, const QString &whose);

} // namespace kavrel::files
