#pragma once

#include "card/FixedBytes.h"
#include "reader/ReaderSession.h"
#include "result/Result.h"

namespace kavrel::cli {

class Output;

// A block write that did not go through, as the run's failure: "write block
// 5: may have been written: ..." when its reply never came, else the refusal
// with its likely cause (the session diagnoses it). "mayBeWritten" goes into
// the JSON document.
result::Check WriteFailure(reader::ReaderSession &session, const reader::ReaderAnswer<card::Block> &written, int block,
                           Output &out);

} // namespace kavrel::cli
