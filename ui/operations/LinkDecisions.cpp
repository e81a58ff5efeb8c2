#include "ui/operations/LinkDecisions.h"

#include "protocol/Commands.h"
#include "ui/operations/Namespace.h"
#include "ui/operations/StatusLines.h"

namespace kavrel::operations {

QString LinkPortLine(int portNo)
{
    return QStringLiteral("Link Device COM Port = [ %1 ]").arg(portNo);
}

std::optional<QStringList> SerialNumberLines(int portNo, const Reply &reply)
{
    const auto serial = JudgeSerialNumber(reply);
    if (!serial.accepted())
        return std::nullopt;
    return QStringList{ResultLine("Link Device COM Port", QByteArray::number(portNo)),
                       ResultLine("Reader S/N", serial.fields)};
}

std::optional<QString> VersionLine(const Reply &reply)
{
    const auto version = JudgeVersion(reply);
    if (!version.accepted())
        return std::nullopt;
    return ResultLine("Reader Version", version.fields);
}

} // namespace kavrel::operations
