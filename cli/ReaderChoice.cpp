#include "ReaderChoice.h"

#include "ComPort.h"
#include "DevicePath.h"
#include "ExitStatus.h"
#include "LinkDiagnostics.h"
#include "Exchange.h"
#include "Output.h"
#include "ReaderSession.h"
#include "Settings.h"
#include "WriteGuards.h"

int OpenReader(const CommonOptions &options, Output &out)
{
    bool opened = false;
    if (!options.port.empty()) {
        opened = OpenDevicePort(QString::fromStdString(options.port), CommMode);
    } else {
        const int portNo = options.com > 0 ? options.com : LoadOperatorSettings().scanCommNo;
        opened = OpenComPort(portNo, CommMode);
        if (!opened && !LastOpenFailure())
            out.error(QStringLiteral("COM port %1 (%2) did not open; use --com N (1-20) or --port PATH")
                          .arg(portNo)
                          .arg(DevicePath(portNo)));
    }
    if (opened)
        return BringInStep(out);
    if (const auto failure = LastOpenFailure())
        out.error(OpenFailureText(*failure));
    return ExitPort;
}

int BringInStep(Output &out)
{
    // A reply to a request of an earlier run (one killed while it waited) may
    // still come; S's own reply marks where this run's replies begin.
    ReaderSession session;
    if (session.synchronise(ShortTimeoutMs))
        return ExitDone;
    out.error(QStringLiteral("%1: %2").arg(OpenDevicePath(), session.lost()));
    return ExitRefused;
}

std::optional<QByteArray> ChosenKey(const CommonOptions &options, Output &out)
{
    const QByteArray key = options.key.empty() ? LoadOperatorSettings().defaultKey.toLatin1()
                                               : QByteArray::fromStdString(options.key).toUpper();
    if (const auto refusal = KeyRefusal(key)) {
        out.error(*refusal);
        return std::nullopt;
    }
    return key;
}

int OpenReaderWithKey(const CommonOptions &options, Output &out, QByteArray &key)
{
    const auto chosen = ChosenKey(options, out);
    if (!chosen)
        return ExitUsage;
    key = *chosen;
    return OpenReader(options, out);
}
