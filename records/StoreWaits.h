#pragma once

#include <atomic>
#include <chrono>

namespace kavrel::records {

// How long a store is waited for, and what gives a wait up early. Every call
// into the store ends within these bounds however the store behaves (a
// server that stopped answering, a file held by another process), since the
// caller waits on its own clock rather than the driver's.
struct StoreWaits {
    // To connect and set the session up.
    std::chrono::milliseconds connect{5000};
    // For one call's answer: a claim, a record, a listing's next rows.
    std::chrono::milliseconds statement{30000};
    // SQLite: for another process's transaction to let the file go.
    std::chrono::milliseconds busy{5000};
    // Set by Ctrl+C, SIGTERM or a cancelled job; null for none. Once it is
    // set a call still gets stopGrace to answer (so a store that answers
    // keeps the record of what was done), and is then given up.
    const std::atomic<bool> *stop = nullptr;
    std::chrono::milliseconds stopGrace{250};
};

} // namespace kavrel::records
