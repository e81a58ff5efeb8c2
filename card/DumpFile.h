#pragma once

#include "card/CardImage.h"
#include "card/DumpFormat.h"
#include "card/LoadError.h"
#include "result/Result.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

namespace kavrel::card {

// A dump file's reader and writer for each format, agreeing with each other.
// A reader returns the whole image or an error, never a half-filled image.

// Files beyond this size are refused before they are read.
inline constexpr qint64 MaxDumpFileSize = 1024 * 1024;

using DumpLoad = result::Result<CardImage>;

// The contents of a file; fileName only names it in errors.
DumpLoad ParseDump(const QByteArray &contents, DumpFormat format, const QString &fileName);
// Refuses a path that is not a regular file before opening it.
DumpLoad ReadDumpFile(const QString &path, DumpFormat format);
// A dump file's contents as ReadDumpFile reads them, for ParseDump: a
// regular file of at most MaxDumpFileSize bytes.
result::Result<QByteArray> ReadDumpBytes(const QString &path);
// The same from an open device (standard input); name names it.
result::Result<QByteArray> ReadDumpBytes(QIODevice &device, const QString &name);

// What a file that loaded says against itself, one sentence each with the
// file's name: a JSON dump whose "Card" UID is not block 0's.
QStringList DumpWarnings(const QByteArray &contents, DumpFormat format, const CardImage &image,
                         const QString &fileName);

struct DumpText {
    QByteArray contents;
    bool lossy = false; // unknown bytes were written as 00
};
DumpText FormatDump(const CardImage &image, DumpFormat format);

struct DumpWritten {
    bool lossy = false; // unknown bytes were written as 00
};
using DumpSave = result::Result<DumpWritten>;
// Replaces the file whole or leaves it as it was (files::ReplaceFile); a
// path that exists and is not a regular file is refused before anything is
// written.
DumpSave WriteDumpFile(const QString &path, const CardImage &image, DumpFormat format);

} // namespace kavrel::card
