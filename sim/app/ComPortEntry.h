#pragma once

#include <QString>

namespace kavrel::sim {

// The settings entry Ports/COM<n> that --com writes: the emulator's device, or
// the URL where ser2net serves it.

struct ComPortTaken {
    bool written = false; // false: the settings file did not take it
    QString note;         // what the entry named before, when that was something else
};

// Makes the entry name value, whatever it named before: a device that is gone
// (the pseudo-terminal of an emulator killed outright) or one that is there.
ComPortTaken TakeComPortEntry(int portNo, const QString &value);

// Removes the entry while it still names value; an entry that another emulator
// has taken over since stays. False when the settings file did not drop it.
bool ReleaseComPortEntry(int portNo, const QString &value);

} // namespace kavrel::sim
