#include "config/Settings.h"

#include "config/ComPorts.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <optional>

namespace kavrel::config {

namespace {

QSettings settingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TIRAX", "KAVRELConfig");
}

// Where QSettings keeps the file of this organisation and application, found
// without opening it.
QString settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/TIRAX/KAVRELConfig.conf");
}

// Opening a FIFO there would block for good, and a write would put a regular
// file in place of a device node; such a path counts as a missing file that
// takes no changes. A symbolic link to a regular file is fine.
bool settingsFileUsable()
{
    const QFileInfo file(settingsPath());
    return !file.exists() || file.isFile();
}

QString portKey(int portNo)
{
    return QStringLiteral("Ports/COM%1").arg(portNo);
}

// A key or tail that is not exactly the right number of hexadecimal digits
// would put a wrong trailer on a card, so it falls back to the default.
QString hexOrDefault(const QVariant &value, int digits, const char *fallback)
{
    const QString text = value.toString();
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*$"));
    if (text.size() != digits || !hex.match(text).hasMatch())
        return QString::fromLatin1(fallback);
    return text.toUpper();
}

} // namespace

OperatorSettings LoadOperatorSettings()
{
    if (!settingsFileUsable())
        return {};
    QSettings file = settingsFile();
    OperatorSettings settings;
    const QVariant scanCommNo = file.value("ScanCommNo");
    // QSettings reads a value with a comma as a list.
    const QString written
        = (scanCommNo.typeId() == QMetaType::QStringList ? scanCommNo.toStringList().join(QStringLiteral(", "))
                                                         : scanCommNo.toString())
              .trimmed();
    bool isNumber = false;
    const int portNo = written.toInt(&isNumber);
    if (isNumber)
        settings.scanCommNo = portNo;
    if (!written.isEmpty() && (!isNumber || portNo < 1 || portNo > LastComPort))
        settings.unlistedScanCommNo = written;
    settings.defaultKey = hexOrDefault(file.value("DefaultKey"), 12, DefaultKeyText);
    settings.trailerTail = hexOrDefault(file.value("TrailerTail"), 20, DefaultTrailerTailText);
    settings.records = file.value("Records").toString().trimmed();
    return settings;
}

void SaveScanCommNo(int portNo)
{
    if (!settingsFileUsable())
        return;
    QSettings file = settingsFile();
    file.setValue("ScanCommNo", portNo);
}

QString PortPathSetting(int portNo)
{
    if (!settingsFileUsable())
        return {};
    return settingsFile().value(portKey(portNo)).toString();
}

namespace {

// QSettings keeps a change it could not write and would show it to the next
// reader in this process, so a failed write puts the old value back.
bool changePortPath(int portNo, const std::optional<QString> &path)
{
    if (!settingsFileUsable())
        return false;
    QSettings file = settingsFile();
    const QString key = portKey(portNo);
    const QVariant before = file.value(key);
    path ? file.setValue(key, *path) : file.remove(key);
    file.sync();
    if (file.status() == QSettings::NoError)
        return true;
    before.isValid() ? file.setValue(key, before) : file.remove(key);
    return false;
}

} // namespace

bool SetPortPathSetting(int portNo, const QString &path)
{
    return changePortPath(portNo, path);
}

bool RemovePortPathSetting(int portNo)
{
    return changePortPath(portNo, std::nullopt);
}

QString SettingsFilePath()
{
    return settingsPath();
}

} // namespace kavrel::config
