#pragma once

#include "result/Failure.h"

#include <QString>

namespace kavrel::card {

// Why a file was refused: "FILE:LINE: REASON", or "FILE: REASON" when the
// fault is not on one line (line 0). A file that cannot be opened is a File
// failure; contents that are not what the format says are Input.
result::Failure LoadFailure(const QString &file, int line, const QString &reason,
                            result::FailureKind kind = result::FailureKind::Input);

} // namespace kavrel::card
