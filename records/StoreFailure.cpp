#include "records/StoreFailure.h"

using kavrel::result::Failure;
using kavrel::result::FailureKind;

namespace kavrel::records {

namespace {

QString adviceFor(const QString &cause, std::chrono::milliseconds busy)
{
    if (cause.contains(QLatin1String("database is locked")))
        return QStringLiteral("another process has held the store's file for more than %1 s; "
                              "try again once it is done")
            .arg(double(busy.count()) / 1000.0);
    if (cause.contains(QLatin1String("password authentication failed"))
        || cause.contains(QLatin1String("no password supplied")))
        return QStringLiteral("put the password in ~/.pgpass or PGPASSWORD");
    if (cause.contains(QLatin1String("terminating connection"))
        || cause.contains(QLatin1String("connection to the server was lost"))
        || cause.contains(QLatin1String("server closed the connection"))
        || cause.contains(QLatin1String("no connection to the server")))
        return QStringLiteral("the server stopped or the network to it broke; check that it runs and that "
                              "this station reaches it, then run the tool again");
    return {};
}

} // namespace

Failure StoreFailure(const StoreUrl &url, const QString &doing, const QString &cause, std::chrono::milliseconds busy,
                     FailureKind kind)
{
    QString message = QStringLiteral("records store %1: %2: %3").arg(url.display(), doing, cause);
    if (const QString advice = adviceFor(cause, busy); !advice.isEmpty())
        message += QStringLiteral("; ") + advice;
    return {kind, message};
}

} // namespace kavrel::records
