#pragma once

#include "card/Namespace.h"

#include <QString>

namespace kavrel::card {

// Why a file was refused: which file, which line (0 when the fault is not on
// one line) and what is wrong there.
struct LoadError {
    QString file;
    int line = 0;
    QString reason;

    // "FILE:LINE: REASON", or "FILE: REASON" without a line.
    QString message() const;
};

} // namespace kavrel::card
