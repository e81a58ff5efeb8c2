#include "ui/operations/LinkDecisions.h"

#include "ui/operations/StatusLines.h"

using kavrel::reader::ReaderAnswer;

namespace kavrel::operations {

QString LinkPortLine(int portNo)
{
    return QStringLiteral("Link Device COM Port = [ %1 ]").arg(portNo);
}

std::optional<QStringList> SerialNumberLines(int portNo, const ReaderAnswer<QByteArray> &serial)
{
    if (!serial.ok())
        return std::nullopt;
    return QStringList{ResultLine("Link Device COM Port", QByteArray::number(portNo)),
                       ResultLine("Reader S/N", serial.value())};
}

std::optional<QString> VersionLine(const ReaderAnswer<QByteArray> &version)
{
    if (!version.ok())
        return std::nullopt;
    return ResultLine("Reader Version", version.value());
}

} // namespace kavrel::operations
