#include "link/ReaderPorts.h"

#include "link/NetworkReaderPort.h"
#include "link/PortUrl.h"
#include "link/SerialReaderPort.h"

namespace kavrel::link {

OpenedPort OpenReaderPort(const QString &devicePath, const QString &mode, const Cancellation &cancel)
{
    if (!IsPortUrl(devicePath))
        return OpenSerialReaderPort(devicePath, mode, cancel);
    const ParsedPortUrl parsed = ParsePortUrl(devicePath);
    if (!parsed.url)
        return {nullptr, {devicePath, OpenProblem::BadAddress, parsed.problem, {}, {}}};
    return OpenNetworkReaderPort(*parsed.url, mode, cancel);
}

} // namespace kavrel::link
