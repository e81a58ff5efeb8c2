#pragma once

#include "config/SettingsFile.h"

#include <QString>

namespace kavrel::config {

// The one settings file of the program and its emulator: the QSettings file of
// organisation "TIRAX", application "KAVRELConfig" (on Linux
// $XDG_CONFIG_HOME/TIRAX/KAVRELConfig.conf). Every read or write failure is
// silent: a missing or unreadable value gives its default.

inline constexpr auto DefaultKeyText = "FFFFFFFFFFFF";
// Access bytes FF 07 80 (the card's transport conditions, consistent),
// general-purpose byte AA, key B FFFFFFFFFFFF.
inline constexpr auto DefaultTrailerTailText = "FF0780AAFFFFFFFFFFFF";

// The COM port of a link when no other is known.
inline constexpr int DefaultScanCommNo = 1;

struct OperatorSettings {
    // ScanCommNo, the port of the last successful link, as the window takes
    // it: the number written, even one outside the list (which then selects
    // none); DefaultScanCommNo when it is missing or no whole number.
    int scanCommNo = DefaultScanCommNo;
    // ScanCommNo as written when it names no COM port 1-LastComPort (out of
    // range or no whole number), for the tool to say so; empty otherwise.
    QString unlistedScanCommNo;
    QString defaultKey = DefaultKeyText;          // 12 hexadecimal digits
    QString trailerTail = DefaultTrailerTailText; // 20 hexadecimal digits
    // "Records": where the command-line tool records card jobs, a store URL
    // as the operator wrote it; empty for the default store.
    QString records;
};

OperatorSettings LoadOperatorSettings();
// The one writer of ScanCommNo, for the window and the tool alike: called
// once the reader on COM port portNo answered.
void SaveScanCommNo(int portNo);

// "Ports/COM<n>": the device path that COM port n stands for; empty when not set.
QString PortPathSetting(int portNo);
// Writing and removing a port's path report whether the file took the change;
// when it did not (a read-only folder), the setting keeps what it held.
[[nodiscard]] bool SetPortPathSetting(int portNo, const QString &path);
[[nodiscard]] bool RemovePortPathSetting(int portNo);

} // namespace kavrel::config
