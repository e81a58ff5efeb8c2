#include "config/SettingsFile.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace kavrel::config {

QSettings OpenSettingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TIRAX", "KAVRELConfig");
}

// Where QSettings keeps the file of this organisation and application, found
// without opening it.
QString SettingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/TIRAX/KAVRELConfig.conf");
}

bool SettingsFileUsable()
{
    const QFileInfo file(SettingsFilePath());
    return !file.exists() || file.isFile();
}

} // namespace kavrel::config
