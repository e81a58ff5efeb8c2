#include "link/OpenFailure.h"

#include "link/Namespace.h"

namespace kavrel::link {

QString OpenFailureText(const OpenFailure &failure)
{
    const QString device = failure.devicePath;
    switch (failure.problem) {
    case OpenProblem::NoSuchDevice:
        return QStringLiteral("Cannot open %1: no such device; plug in the reader's adapter, or assign the device "
                              "it appears as to this COM port.")
            .arg(device);
    case OpenProblem::PermissionDenied:
        // Debian gives serial devices to 'dialout'; other systems use 'uucp'.
        return QStringLiteral("Cannot open %1: permission denied; add your user to the '%2' group, then log in "
                              "again.")
            .arg(device, failure.group.isEmpty() ? QStringLiteral("dialout") : failure.group);
    case OpenProblem::InUse:
        return QStringLiteral("Cannot open %1: it is in use by %2; close that program, then try again.")
            .arg(device, failure.holder.isEmpty() ? QStringLiteral("another program") : failure.holder);
    case OpenProblem::Other:
        break;
    }
    const QString reason = failure.systemText.isEmpty() ? QStringLiteral("the device did not open")
                                                        : failure.systemText;
    return QStringLiteral("Cannot open %1: %2; check that it names the reader's serial device.").arg(device, reason);
}

} // namespace kavrel::link
