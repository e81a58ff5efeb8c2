#pragma once

#include "card/CardImage.h"
#include "card/DumpFile.h"
#include "card/DumpFormat.h"
#include "sim/Card.h"

#include <QString>

namespace kavrel::sim {

// The emulator's card files, in every dump format of the card library, told
// by the file's extension: .mct, .json, .bin, .mfd, .eml. A file of any other
// name holds the raw bytes, as .bin does. Only regular files (or symbolic
// links to them) are read or replaced, as CheckRegularFile decides for
// every file the programs use.
card::DumpFormat CardFileFormat(const QString &path);

// What the file knows of the card; "FILE:LINE: REASON" when the file is not a
// regular file, cannot be read or does not parse.
card::DumpLoad ReadCardFile(const QString &path);

// Writes the whole card in the file's format through a temporary file synced
// and renamed into place (files::ReplaceFile), so the file is either the
// whole new card or left as it was, a full disk too; the failure gives the
// system's reason.
result::Check SaveCardFile(const QString &path, const Card &card);

} // namespace kavrel::sim
