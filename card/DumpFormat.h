#pragma once

#include "result/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavrel::card {

// The dump file formats: text with unknown digits as "-" (.mct), the JSON
// object other MIFARE tools exchange (.json), 4096 raw bytes (.bin, .mfd) and
// one block of hexadecimal digits per line (.eml).
enum class DumpFormat { Mct, Json, Binary, Eml };

// By the file's extension, case-insensitive, the one before a last ".partial"
// (what a stopped dump leaves); none for another extension.
std::optional<DumpFormat> DumpFormatOfPath(const QString &path);
// By name: "mct", "json", "bin", "mfd", "eml"; none for another name.
std::optional<DumpFormat> DumpFormatNamed(const QString &name);
// The names DumpFormatNamed takes, for help texts and error messages.
QStringList DumpFormatNames();
// By what the contents hold, for a dump that comes without a name (standard
// input): a first line "+Sector: N" is .mct, a first character "{" .json, a
// first line of 32 hexadecimal digits .eml, bytes that are not text (or 4096
// bytes in no text format) raw; the format's reader then checks the rest. Refused,
// saying what the contents looked like, when they are none of these; name
// only names them in that refusal.
result::Result<DumpFormat> DumpFormatOfContents(const QByteArray &contents, const QString &name);
// Whether the format can say that a byte is unknown.
bool KeepsUnknownBytes(DumpFormat format);

} // namespace kavrel::card
