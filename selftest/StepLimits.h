#pragma once

#include "selftest/Limits.h"
#include "selftest/Step.h"

#include <QString>

#include <optional>

namespace kavrel::selftest {

// The reader answers S with a serial number of this many characters.
inline constexpr int SerialNumberLength = 8;

// What a step must reach, from the limits and the reference card's UID (none
// when the test runs without a reference):
// - link: "serial number of 8 characters", {"serialNumberLength": 8}
// - version: "matches \"^KAVREL-M1 V1\\.\"" or "any text", {"pattern": "..."}
// - detect: "20/20" (one UID throughout) or "20/20, UID 1A2B3C4D",
//   {"min": 20, "tries": 20, "uid": "1A2B3C4D" or null}
// - read: "all equal to the reference" or "all read", {"reference": true}
// - write: "1:0 (block 4) written and put back", {"block": 4}
// - timing: every command's reply limit (ReplyLimitFigure)
Figure StepLimit(StepName step, const Limits &limits, const std::optional<QString> &referenceUid);

} // namespace kavrel::selftest
