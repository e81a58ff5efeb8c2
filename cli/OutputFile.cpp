#include "cli/OutputFile.h"

#include "card/RegularFile.h"
#include "cli/Namespace.h"
#include "cli/Output.h"

namespace kavrel::cli {

bool OutputFileUsable(const QString &path, Output &out)
{
    const Check regular = CheckRegularFile(path, FileUse::Replace);
    if (!regular.ok())
        out.error(regular.message());
    return regular.ok();
}

} // namespace kavrel::cli
