#include "cli/ReaderChoice.h"

#include "cli/Interruption.h"
#include "config/ComPorts.h"
#include "config/Settings.h"
#include "link/PortUrl.h"
#include "reader/LinkOpening.h"
#include "reader/ReaderSession.h"
#include "reader/WriteGuards.h"

#include <QDir>
#include <QFileInfo>

using kavrel::card::Key;
using kavrel::config::ComPortDevice;
using kavrel::config::LoadOperatorSettings;
using kavrel::config::SettingsFilePath;
using kavrel::link::IsPortUrl;
using kavrel::link::ReaderLink;
using kavrel::link::ShortTimeoutMs;
using kavrel::reader::CheckKey;
using kavrel::reader::OpenLink;
using kavrel::reader::ReaderSession;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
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

Check OpenReader(const CommonOptions &options, ReaderLink &link)
{
    QString devicePath = CommandLineDevicePath(QString::fromStdString(options.port));
    if (devicePath.isEmpty()) {
        const int portNo = options.com > 0 ? options.com : LoadOperatorSettings().scanCommNo;
        if (portNo < 1)
            return Failure{FailureKind::Port,
                           QStringLiteral("COM port %1 (the ScanCommNo setting in %2) is no port; "
                                          "use --com N (1-20) or --port PATH")
                               .arg(portNo)
                               .arg(SettingsFilePath())};
        devicePath = ComPortDevice(portNo);
    }
    // From here on Ctrl+C ends any wait on the reader, the open included.
    WatchInterruption();
    link.watchCancellation(InterruptionCancellation());
    if (const Check open = OpenLink(link, devicePath); !open.ok())
        return open;
    return BringInStep(link);
}

Check BringInStep(ReaderLink &link)
{
    // A reply to a request of an earlier run (one killed while it waited) may
    // still come; S's own reply marks where this run's replies begin.
    ReaderSession session(link);
    if (session.synchronise(ShortTimeoutMs))
        return {};
    return Failure{session.lost()->kind, QStringLiteral("%1: %2").arg(link.devicePath(), session.lost()->message)};
}

Result<Key> ChosenKey(const CommonOptions &options)
{
    const QByteArray key = options.key.empty() ? LoadOperatorSettings().defaultKey.toLatin1()
                                               : QByteArray::fromStdString(options.key).toUpper();
    if (const Check refusal = CheckKey(key); !refusal.ok())
        return refusal.failure();
    return *Key::FromHex(key);
}

} // namespace kavrel::cli
