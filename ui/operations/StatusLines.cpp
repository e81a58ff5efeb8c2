#include "ui/operations/StatusLines.h"

QString ResultLine(const QString &label, const QByteArray &value)
{
    return label + " = [ " + QString::fromLatin1(value) + " ] ..... OK";
}

QString OpenFailureLine(int portNo)
{
    return QStringLiteral("Open COM Port [ %1 ] Error!").arg(portNo);
}
