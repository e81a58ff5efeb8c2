#pragma once

#include "reader/GuardRefusal.h"

#include <QString>

namespace kavrel::operations {

// The write guards' refusals as the status list's short lines: "Key must be
// 12 hexadecimal digits!", "Access bits [ AD8522 ] would lock the sector!".
// A sector run the reader cannot read is "Test program not support!".
QString RefusalLine(const reader::GuardRefusal &refusal);

} // namespace kavrel::operations
