#include "config/StationSettings.h"

#include "config/SettingsFile.h"

namespace kavrel::config {

namespace {

const QString ReadersKey = QStringLiteral("Station/Readers");
const QString ModeKey = QStringLiteral("Station/Mode");
const QString IssueJobKey = QStringLiteral("Station/IssueJob");

} // namespace

QString StationModeName(StationMode mode)
{
    return mode == StationMode::Issue ? QStringLiteral("issue") : QStringLiteral("test");
}

StationSettings LoadStationSettings()
{
    if (!SettingsFileUsable())
        return {};
    const QSettings file = OpenSettingsFile();
    StationSettings settings;
    // QSettings gives one value without a comma as a plain string.
    const QVariant readers = file.value(ReadersKey);
    settings.readers
        = readers.typeId() == QMetaType::QStringList ? readers.toStringList() : QStringList{readers.toString()};
    settings.readers.removeAll(QString());
    if (file.value(ModeKey).toString().trimmed() == StationModeName(StationMode::Issue))
        settings.mode = StationMode::Issue;
    settings.issueJob = file.value(IssueJobKey).toString();
    return settings;
}

bool SaveStationSettings(const StationSettings &settings)
{
    if (!SettingsFileUsable())
        return false;
    QSettings file = OpenSettingsFile();
    const StationSettings before = LoadStationSettings();
    file.setValue(ReadersKey, settings.readers);
    file.setValue(ModeKey, StationModeName(settings.mode));
    file.setValue(IssueJobKey, settings.issueJob);
    file.sync();
    if (file.status() == QSettings::NoError)
        return true;
    // QSettings keeps a change it could not write and would show it to the
    // next reader in this process.
    file.setValue(ReadersKey, before.readers);
    file.setValue(ModeKey, StationModeName(before.mode));
    file.setValue(IssueJobKey, before.issueJob);
    return false;
}

} // namespace kavrel::config
