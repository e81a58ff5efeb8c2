#include "cli/ReaderChoice.h"

#include "cli/Interruption.h"
#include "cli/Namespace.h"
#include "cli/Output.h"
#include "config/ComPorts.h"
#include "config/ExitStatus.h"
#include "config/Settings.h"
#include "link/PortUrl.h"
#include "reader/ReaderSession.h"
#include "reader/WriteGuards.h"

#include <QDir>
#include <QFileInfo>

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

int OpenReader(const CommonOptions &options, Output &out, ReaderLink &link)
{
    QString devicePath = CommandLineDevicePath(QString::fromStdString(options.port));
    if (devicePath.isEmpty()) {
        const int portNo = options.com > 0 ? options.com : LoadOperatorSettings().scanCommNo;
        if (portNo < 1) {
            out.error(QStringLiteral("COM port %1 (the ScanCommNo setting in %2) is no port; use --com N (1-20) or "
                                     "--port PATH")
                          .arg(portNo)
                          .arg(SettingsFilePath()));
            return ExitPort;
        }
        devicePath = ComPortDevice(portNo);
    }
    // From here on Ctrl+C ends any wait on the reader, the open included.
    WatchInterruption();
    link.watchCancellation(InterruptionCancellation());
    if (const auto failure = link.open(devicePath)) {
        out.error(OpenFailureText(*failure));
        return ExitPort;
    }
    return BringInStep(link, out);
}

int BringInStep(ReaderLink &link, Output &out)
{
    // A reply to a request of an earlier run (one killed while it waited) may
    // still come; S's own reply marks where this run's replies begin.
    ReaderSession session(link);
    if (session.synchronise(ShortTimeoutMs))
        return ExitDone;
    out.error(QStringLiteral("%1: %2").arg(link.devicePath(), session.lost()->message));
    return ExitRefused;
}

std::optional<QByteArray> ChosenKey(const CommonOptions &options, Output &out)
{
    const QByteArray key = options.key.empty() ? LoadOperatorSettings().defaultKey.toLatin1()
                                               : QByteArray::fromStdString(options.key).toUpper();
    if (const Check refusal = CheckKey(key); !refusal.ok()) {
        out.error(refusal.message());
        return std::nullopt;
    }
    return key;
}

int OpenReaderWithKey(const CommonOptions &options, Output &out, ReaderLink &link, QByteArray &key)
{
    const auto chosen = ChosenKey(options, out);
    if (!chosen)
        return ExitUsage;
    key = *chosen;
    return OpenReader(options, out, link);
}

} // namespace kavrel::cli
