#pragma once

#include "reader/GuardRefusal.h"
#include "reader/RestoreSkip.h"
#include "result/Result.h"

#include <QString>

#include <optional>

namespace kavrel::cli {

// The write guards' refusals and the restore plan's skips in the tool's
// words, with the option that would do otherwise where there is one.

// "access bytes 778F08 let no key write key A or the access bits; the
// trailer can never be written again; use --allow-permanent"
QString RefusalText(const reader::GuardRefusal &refusal);
// "trailers are written only with --trailers"
QString RestoreSkipText(const reader::RestoreSkip &skip);

// A check's refusal as the tool's failure: the input is refused.
result::Check InToolWords(const std::optional<reader::GuardRefusal> &refusal);

} // namespace kavrel::cli
