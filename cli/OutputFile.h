#pragma once

#include "cli/Namespace.h"

#include <QString>

namespace kavrel::cli {

class Output;

// False, after saying why, when a file cannot be written at path: it exists
// and is not a regular file, or its folder is missing or not writable.
// Checked before the card is read, so that a long read does not end in a
// refusal; the writers check again.
bool OutputFileUsable(const QString &path, Output &out);

} // namespace kavrel::cli
