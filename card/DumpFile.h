#pragma once

#include "card/CardImage.h"
#include "card/DumpFormat.h"
#include "card/LoadError.h"
#include "card/Namespace.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavrel::card {

// A dump file's reader and writer for each format, agreeing with each other.
// A reader returns the whole image or an error, never a half-filled image.

// Files beyond this size are refused before they are read.
inline constexpr qint64 MaxDumpFileSize = 1024 * 1024;

struct [[nodiscard]] DumpLoad {
    std::optional<CardImage> image;
    LoadError error; // when there is no image
};

// The contents of a file; fileName only names it in errors.
DumpLoad ParseDump(const QByteArray &contents, DumpFormat format, const QString &fileName);
// Refuses a path that is not a regular file before opening it.
DumpLoad ReadDumpFile(const QString &path, DumpFormat format);

struct DumpText {
    QByteArray contents;
    bool lossy = false; // unknown bytes were written as 00
};
DumpText FormatDump(const CardImage &image, DumpFormat format);

struct [[nodiscard]] DumpSave {
    bool saved = false;
    bool lossy = false; // unknown bytes were written as 00
    QString error; // when not saved: the file and the system's reason
};
// Replaces the file whole or leaves it as it was; a path that exists and is
// not a regular file is refused before anything is written.
DumpSave WriteDumpFile(const QString &path, const CardImage &image, DumpFormat format);

} // namespace kavrel::card
