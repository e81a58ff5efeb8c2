#pragma once

#include "cli/Namespace.h"

#include <QString>

namespace kavrel::cli {

class Output;

// False, after saying why, when a file to be written exists and is not a
// regular file. Checked before the card is read, so that a long read does not
// end in a refusal; the writers check again.
bool OutputFileUsable(const QString &path, Output &out);

} // namespace kavrel::cli
