#include "cli/FrameTrace.h"

#include <QLoggingCategory>

#include <cstdio>

namespace kavrel::cli {

namespace {

void printToStandardError(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::fputs((message + '\n').toUtf8().constData(), stderr);
}

} // namespace

void EnableFrameTrace()
{
    qInstallMessageHandler(printToStandardError);
    QLoggingCategory::setFilterRules(QStringLiteral("kavrel.frames=true"));
}

} // namespace kavrel::cli
