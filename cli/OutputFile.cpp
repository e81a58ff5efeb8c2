#include "cli/OutputFile.h"

#include "card/RegularFile.h"
#include "cli/Namespace.h"
#include "cli/Output.h"

namespace kavrel::cli {

bool OutputFileUsable(const QString &path, Output &out)
{
    const auto refusal = NotRegularFileReason(path, FileUse::Replace);
    if (refusal)
        out.error(QStringLiteral("%1: %2").arg(path, *refusal));
    return !refusal;
}

} // namespace kavrel::cli
