#include "ui/operations/StatusLines.h"

namespace kavrel::operations {

QString ResultLine(const QString &label, const QByteArray &value)
{
    return label + " = [ " + QString::fromLatin1(value) + " ] ..... OK";
}

QString OpenFailureLine(int portNo)
{
    return QStringLiteral("Open COM Port [ %1 ] Error!").arg(portNo);
}

} // namespace kavrel::operations
