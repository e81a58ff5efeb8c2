#pragma once

#include <QString>

namespace kavrel::files {

// The path with its symbolic links, "." and ".." resolved, so that two names
// of one file (a by-id link and its device) compare equal; the path as it is
// when it names nothing.
QString CanonicalPath(const QString &path);

} // namespace kavrel::files
