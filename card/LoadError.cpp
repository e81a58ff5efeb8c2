#include "card/LoadError.h"

using kavrel::result::Failure;
using kavrel::result::FailureKind;

namespace kavrel::card {

Failure LoadFailure(const QString &file, int line, const QString &reason, FailureKind kind)
{
    if (line > 0)
        return {kind, QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(reason)};
    return {kind, QStringLiteral("%1: %2").arg(file, reason)};
}

} // namespace kavrel::card
