#include "cli/OutputFile.h"

#include "card/RegularFile.h"
#include "cli/Namespace.h"
#include "cli/Output.h"

namespace kavrel::cli {

bool OutputFileUsable(const QString &path, Output &out)
{
    const Check target = CheckWritableTarget(path);
    if (!target.ok())
        out.error(target.message());
    return target.ok();
}

} // namespace kavrel::cli
