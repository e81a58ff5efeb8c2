#pragma once

#include <CLI/CLI.hpp>

namespace kavrel::cli {

// --allow-permanent, in the one wording of every command that writes trailers.
void AddAllowPermanentFlag(CLI::App &command, bool &allowPermanent);

} // namespace kavrel::cli
