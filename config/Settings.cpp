#include "config/Settings.h"

#include "config/ComPorts.h"
#include "config/SettingsFile.h"

#include <QRegularExpression>

#include <optional>

namespace kavrel::config {

namespace {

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
    if (!SettingsFileUsable())
        return {};
    QSettings file = OpenSettingsFile();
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
    if (!SettingsFileUsable())
        return;
    QSettings file = OpenSettingsFile();
    file.setValue("ScanCommNo", portNo);
}

QString PortPathSetting(int portNo)
{
    if (!SettingsFileUsable())
        return {};
    return OpenSettingsFile().value(portKey(portNo)).toString();
}

namespace {

// QSettings keeps a change it could not write and would show it to the next
// reader in this process, so a failed write puts the old value back.
bool changePortPath(int portNo, const std::optional<QString> &path)
{
    if (!SettingsFileUsable())
        return false;
    QSettings file = OpenSettingsFile();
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

} // namespace kavrel::config
