#pragma once

#include "sim/Card.h"
#include "sim/CommandHandler.h"
#include "sim/ModuleFaults.h"
#include "sim/ReplyFaults.h"

#include <functional>

namespace kavrel::sim {

inline const QByteArray DefaultUid = QByteArray::fromHex("1A2B3C4D");
inline constexpr char DefaultSerialNumber[] = "M1000001";
inline constexpr char DefaultVersion[] = "KAVREL-M1 SIM1.0";

// How the emulated reader starts: who it says it is, the card and whether it
// is in the field, line pacing and faults, and where frames are logged.
struct EmulatorOptions {
    ReaderIdentity identity{DefaultSerialNumber, DefaultVersion};
    Card card{DefaultUid};
    bool cardPresent = true;
    // The line speed: a request is taken up only once all its bytes could have
    // come in, and the reply's bytes arrive one by one at this speed; 0: at once.
    int baud = 0;
    ReplyFaults faults;
    ModuleFaults module; // fixed for the server's life; the flaky field is seeded once
    // Called on the serving thread with each log line; empty: no frame log.
    std::function<void(const QString &line)> frameLog;
    // Called on the serving thread with the card as it stands after a command
    // changed it, before the reply goes out.
    std::function<void(const Card &card)> cardChanged;
};

} // namespace kavrel::sim
