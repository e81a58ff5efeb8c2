#pragma once

// --trace: turns on the frames logging category and prints its lines (time,
// direction, hexadecimal, text, outcome) on standard error.
void EnableFrameTrace();
