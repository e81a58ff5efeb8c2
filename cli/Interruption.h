#pragma once

#include "cli/Namespace.h"

#include <atomic>

namespace kavrel::cli {

// SIGINT and SIGTERM end a long run (dump, restore, keys) after the exchange
// in flight, so it can still report and save what it did. While one of these
// lives, the first signal sets the flag and a second one ends the program as
// usual.
class Interruption {
public:
    Interruption();
    ~Interruption();
    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

    const std::atomic<bool> *flag() const;
    bool happened() const;
};

} // namespace kavrel::cli
