#include "reader/LinkOpening.h"

#include "link/OpenFailure.h"

using kavrel::link::ReaderLink;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;

namespace kavrel::reader {

Check OpenLink(ReaderLink &link, const QString &devicePath)
{
    if (const auto failure = link.open(devicePath))
        return Failure{FailureKind::Port, OpenFailureText(*failure)};
    return {};
}

} // namespace kavrel::reader
