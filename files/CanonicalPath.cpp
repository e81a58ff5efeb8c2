#include "files/CanonicalPath.h"

#include <QFileInfo>

namespace kavrel::files {

QString CanonicalPath(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace kavrel::files
