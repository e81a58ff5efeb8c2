#include "Settings.h"

#include <QRegularExpression>
#include <QSettings>

namespace {

QSettings settingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TIRAX", "KAVRELConfig");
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
    QSettings file = settingsFile();
    OperatorSettings settings;
    bool isNumber = false;
    const int portNo = file.value("ScanCommNo").toString().toInt(&isNumber);
    if (isNumber)
        settings.scanCommNo = portNo;
    settings.defaultKey = hexOrDefault(file.value("DefaultKey"), 12, DefaultKeyText);
    settings.trailerTail = hexOrDefault(file.value("TrailerTail"), 20, DefaultTrailerTailText);
    return settings;
}

void SaveScanCommNo(int portNo)
{
    QSettings file = settingsFile();
    file.setValue("ScanCommNo", portNo);
}

QString PortPathSetting(int portNo)
{
    return settingsFile().value(portKey(portNo)).toString();
}

void SetPortPathSetting(int portNo, const QString &path)
{
    QSettings file = settingsFile();
    file.setValue(portKey(portNo), path);
}

void RemovePortPathSetting(int portNo)
{
    QSettings file = settingsFile();
    file.remove(portKey(portNo));
}
