#pragma once

namespace kavrel::cli {

// --trace: turns on the frames logging category and prints its lines (time,
// direction, hexadecimal, text, outcome) on standard error.
void EnableFrameTrace();

} // namespace kavrel::cli
