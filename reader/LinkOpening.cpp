#include "reader/LinkOpening.h"

#include "link/OpenFailure.h"

namespace kavrel::reader {

Check OpenLink(ReaderLink &link, const QString &devicePath)
{
    if (const auto failure = link.open(devicePath))
        return Failure{FailureKind::Port, OpenFailureText(*failure)};
    return {};
}

} // namespace kavrel::reader
