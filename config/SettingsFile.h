#pragma once

#include <QSettings>
#include <QString>

namespace kavrel::config {

// The one settings file of the programs: the QSettings file of organisation
// "TIRAX", application "KAVRELConfig" (on Linux
// $XDG_CONFIG_HOME/TIRAX/KAVRELConfig.conf), shared by every reader of it.
QSettings OpenSettingsFile();

// Opening a FIFO there would block for good, and a write would put a regular
// file in place of a device node; such a path counts as a missing file that
// takes no changes. A symbolic link to a regular file is fine.
bool SettingsFileUsable();

// Where the settings file lives, for messages to the operator.
QString SettingsFilePath();

} // namespace kavrel::config
