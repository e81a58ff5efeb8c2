#include "card/LoadError.h"

#include "card/Namespace.h"

namespace kavrel::card {

QString LoadError::message() const
{
    if (line > 0)
        return QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(reason);
    return QStringLiteral("%1: %2").arg(file, reason);
}

} // namespace kavrel::card
