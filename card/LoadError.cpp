#include "card/LoadError.h"

#include "card/Namespace.h"

namespace kavrel::card {

Failure LoadFailure(const QString &file, int line, const QString &reason, FailureKind kind)
{
    if (line > 0)
        return {kind, QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(reason)};
    return {kind, QStringLiteral("%1: %2").arg(file, reason)};
}

} // namespace kavrel::card
