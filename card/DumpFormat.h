#pragma once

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
// Whether the format can say that a byte is unknown.
bool KeepsUnknownBytes(DumpFormat format);

} // namespace kavrel::card
