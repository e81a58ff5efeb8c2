#include "cli/ReaderChoice.h"

#include "cli/Interruption.h"
#include "cli/Output.h"
#include "cli/RefusalWords.h"
#include "config/ComPorts.h"
#include "config/Settings.h"
#include "link/PortUrl.h"
#include "reader/WriteGuards.h"
#include "station/ReaderOpening.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

using kavrel::card::Key;
using kavrel::config::ComPortDevice;
using kavrel::config::ComPortsOfDevice;
using kavrel::config::DefaultScanCommNo;
using kavrel::config::LastComPort;
using kavrel::config::LoadOperatorSettings;
using kavrel::config::OperatorSettings;
using kavrel::config::SaveScanCommNo;
using kavrel::config::SettingsFilePath;
using kavrel::link::IsPortUrl;
using kavrel::link::ReaderLink;
using kavrel::reader::ParseKey;
using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::cli {

QString CommandLineDevicePath(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || IsPortUrl(name))
        return name;
    const QFileInfo here(QDir::current(), name);
    if (here.exists() || here.isSymLink())
        return here.absoluteFilePath();
    return QStringLiteral("/dev/") + name;
}

namespace {

// A path is remembered as the COM port it is the device of: the one
// remembered already when it is among several.
std::optional<int> comPortOf(const QString &devicePath)
{
    const QList<int> ports = ComPortsOfDevice(devicePath);
    if (ports.isEmpty())
        return std::nullopt;
    const int remembered = LoadOperatorSettings().scanCommNo;
    return ports.contains(remembered) ? remembered : ports.first();
}

} // namespace

ReaderPortChoice ChosenReaderPort(const CommonOptions &options, Output &out)
{
    if (!options.port.empty()) {
        const QString devicePath = CommandLineDevicePath(QString::fromStdString(options.port));
        return {devicePath, comPortOf(devicePath)};
    }
    if (options.com > 0)
        return {ComPortDevice(options.com), options.com};
    const OperatorSettings settings = LoadOperatorSettings();
    if (settings.unlistedScanCommNo.isEmpty())
        return {ComPortDevice(settings.scanCommNo), std::nullopt};
    out.warning(QStringLiteral("ScanCommNo=%1 in %2 is no COM port (1-%3); using COM %4; pick a port with "
                               "--com or --port")
                    .arg(settings.unlistedScanCommNo, SettingsFilePath())
                    .arg(LastComPort)
                    .arg(DefaultScanCommNo));
    return {ComPortDevice(DefaultScanCommNo), std::nullopt};
}

void RememberReaderPort(const ReaderPortChoice &port)
{
    // The reader answered S: the window's next start offers this port, and
    // the tool's next run without --com or --port takes it.
    if (port.remembered)
        SaveScanCommNo(*port.remembered);
}

Check OpenReader(const CommonOptions &options, Output &out, ReaderLink &link)
{
    const ReaderPortChoice port = ChosenReaderPort(options, out);
    // From here on Ctrl+C ends any wait on the reader, the open included.
    WatchInterruption();
    if (const Check opened = station::OpenReader(link, port.devicePath, InterruptionCancellation()); !opened.ok())
        return opened;
    RememberReaderPort(port);
    return {};
}

Result<Key> ChosenKey(const CommonOptions &options)
{
    const QByteArray key = options.key.empty() ? LoadOperatorSettings().defaultKey.toLatin1()
                                               : QByteArray::fromStdString(options.key).toUpper();
    return ParseKey(key).orRefused(RefusalText);
}

} // namespace kavrel::cli
