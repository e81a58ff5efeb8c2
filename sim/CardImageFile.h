#pragma once

#include "Card.h"

#include <QString>

#include <optional>

// Card images on disk: the raw 4096-byte dump, blocks 0 to 255 in order. Only
// regular files (or symbolic links to them) are read or replaced, as
// NotRegularFileReason decides for every file the programs use.

// None, with the reason in error, when the file is not a regular file, cannot
// be read or is not exactly 4096 bytes.
std::optional<Card> LoadCardImage(const QString &path, QString *error);

// False, with the reason in error, when path exists and is not a regular file.
bool CheckSaveTarget(const QString &path, QString *error);

// Writes through a temporary file renamed into place, so the file is either
// the whole new image or left as it was.
bool SaveCardImage(const QString &path, const Card &card, QString *error);
