#include "cli/AllowPermanentFlag.h"

namespace kavrel::cli {

void AddAllowPermanentFlag(CLI::App &command, bool &allowPermanent)
{
    command.add_flag("--allow-permanent", allowPermanent,
                     "allow access bits that make a block or the trailer unwritable for good, or let only key B "
                     "(which this tool never uses) write key A and the access bits");
}

} // namespace kavrel::cli
