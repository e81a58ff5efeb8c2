#include "records/StoreConnection.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <utility>

using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::records {

namespace {

QString connectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("kavrel-records-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString driverOf(const StoreUrl &url)
{
    return url.kind == StoreUrl::Kind::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QString driverPackageOf(const StoreUrl &url)
{
    return url.kind == StoreUrl::Kind::Sqlite ? QStringLiteral("libqt6sql6-sqlite") : QStringLiteral("libqt6sql6-psql");
}

// libpq's settings: a server that does not answer fails the connection within
// 5 s, and one that stops answering later fails the next statement within
// about 10 s instead of leaving it waiting on the network.
QString postgresqlOptions(const StoreUrl &url)
{
    QStringList options{"connect_timeout=5",     "application_name=kavrel-m1", "keepalives_idle=5",
                        "keepalives_interval=2", "keepalives_count=3",         "tcp_user_timeout=10000"};
    if (!url.sslMode.isEmpty())
        options << QStringLiteral("sslmode=") + url.sslMode;
    return options.join(QLatin1Char(';'));
}

// What to do about the causes an operator meets, by words of the message,
// where the driver does not say it.
QString hintFor(const QString &cause, std::chrono::milliseconds busyTimeout)
{
    if (cause.contains(QLatin1String("database is locked")))
        return QStringLiteral("another process has held the store's file for more than %1 s; "
                              "try again once it is done")
            .arg(double(busyTimeout.count()) / 1000.0);
    if (cause.contains(QLatin1String("password authentication failed"))
        || cause.contains(QLatin1String("no password supplied")))
        return QStringLiteral("put the password in ~/.pgpass or PGPASSWORD");
    if (cause.contains(QLatin1String("terminating connection"))
        || cause.contains(QLatin1String("server closed the connection"))
        || cause.contains(QLatin1String("no connection to the server")))
        return QStringLiteral("the server stopped or the connection broke");
    return {};
}

} // namespace

StoreConnection::StoreConnection(const StoreUrl &url, const QString &name, std::chrono::milliseconds busyTimeout)
    : url_(url)
    , name_(name)
    , busyTimeout_(busyTimeout)
    , db_(QSqlDatabase::addDatabase(driverOf(url), name))
{}

StoreConnection::~StoreConnection()
{
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

Result<std::unique_ptr<StoreConnection>> StoreConnection::Open(const StoreUrl &url,
                                                               std::chrono::milliseconds busyTimeout, Access access)
{
    if (url.isNone())
        return Refused(QStringLiteral("records are off (none); there is no store to open"));
    if (!QSqlDatabase::isDriverAvailable(driverOf(url)))
        return Failure{FailureKind::Store,
                       QStringLiteral("records store %1: Qt SQL's %2 driver is not installed; install %3")
                           .arg(url.display(), driverOf(url), driverPackageOf(url))};
    std::unique_ptr<StoreConnection> connection(new StoreConnection(url, connectionName(), busyTimeout));
    if (const Check started = connection->start(access); !started.ok())
        return started.failure();
    return connection;
}

Check StoreConnection::start(Access access)
{
    const bool existing = access == Access::Existing;
    if (isSqlite()) {
        const QString folder = QFileInfo(url_.path).absolutePath();
        if (existing) {
            if (const Check there = checkSqliteFileThere(); !there.ok())
                return there;
        } else if (!QDir().mkpath(folder)) {
            return failure(QStringLiteral("cannot make the folder %1").arg(folder),
                           QStringLiteral("check that it can be made there and is writable"));
        }
        db_.setDatabaseName(url_.path);
        db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout_.count())
                              + (existing ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
    } else {
        db_.setHostName(url_.host);
        if (url_.port != 0)
            db_.setPort(url_.port);
        db_.setDatabaseName(url_.database);
        if (!url_.user.isEmpty())
            db_.setUserName(url_.user);
        db_.setConnectOptions(postgresqlOptions(url_));
    }
    if (!db_.open())
        return failure(QStringLiteral("cannot open it"), db_.lastError());
    // A reader takes the file's journal mode as the writers left it.
    if (isSqlite())
        return existing ? Check() : useWriteAheadLog();
    for (const QString &statement :
         {QStringLiteral("SET client_min_messages = warning"), QStringLiteral("SET statement_timeout = '30s'"),
          QStringLiteral("SET lock_timeout = '10s'")})
        if (const auto done = run(statement, {}, QStringLiteral("cannot set it up")); !done.ok())
            return done.failure();
    return {};
}

Check StoreConnection::checkSqliteFileThere() const
{
    const QFileInfo file(url_.path);
    if (file.isFile())
        return {};
    QString missing = QStringLiteral("no file %1").arg(url_.path);
    if (!file.dir().exists())
        missing = QStringLiteral("no folder %1").arg(file.absolutePath());
    else if (file.exists())
        missing = QStringLiteral("%1 is not a file").arg(url_.path);
    return Failure{FailureKind::Store,
                   QStringLiteral("records store %1: there is no such store (%2); name an existing one with --records")
                       .arg(url_.display(), missing)};
}

// Stations that open a new file at once race to turn its write-ahead log on,
// and SQLite answers the loser "database is locked" at once, without its busy
// wait: so the wait is here. The mode stays with the file once it is on.
Check StoreConnection::useWriteAheadLog()
{
    const QDeadlineTimer deadline(busyTimeout_);
    for (;;) {
        QSqlQuery query(db_);
        if (query.exec(QStringLiteral("PRAGMA journal_mode = WAL")))
            return {};
        if (!query.lastError().databaseText().contains(QLatin1String("database is locked")) || deadline.hasExpired())
            return failure(QStringLiteral("cannot set it up"), query.lastError());
        QThread::msleep(10);
    }
}

Result<QSqlQuery> StoreConnection::prepare(const QString &sql, const QString &doing)
{
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return failure(doing, query.lastError());
    return query;
}

Check StoreConnection::execute(QSqlQuery &query, const QVariantList &values, const QString &doing)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec())
        return failure(doing, query.lastError());
    return {};
}

Result<QSqlQuery> StoreConnection::run(const QString &sql, const QVariantList &values, const QString &doing)
{
    // PostgreSQL prepares no transaction or SET statement, so those run as they are.
    if (values.isEmpty()) {
        QSqlQuery query(db_);
        query.setForwardOnly(true);
        if (!query.exec(sql))
            return failure(doing, query.lastError());
        return query;
    }
    Result<QSqlQuery> prepared = prepare(sql, doing);
    if (!prepared.ok())
        return prepared;
    QSqlQuery query = std::move(prepared).value();
    if (const Check done = execute(query, values, doing); !done.ok())
        return done.failure();
    return query;
}

Check StoreConnection::begin(const QString &doing)
{
    const auto begun = run(isSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), {}, doing);
    return begun.ok() ? Check() : Check(begun.failure());
}

Check StoreConnection::commit(const QString &doing)
{
    const auto committed = run(QStringLiteral("COMMIT"), {}, doing);
    return committed.ok() ? Check() : Check(committed.failure());
}

void StoreConnection::rollback()
{
    QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
}

QString StoreConnection::nowMsSql() const
{
    return isSqlite() ? QStringLiteral("CAST((julianday('now') - 2440587.5) * 86400000.0 AS INTEGER)")
                      : QStringLiteral("CAST(EXTRACT(EPOCH FROM clock_timestamp()) * 1000 AS BIGINT)");
}

QString StoreConnection::idColumnSql() const
{
    return isSqlite() ? QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")
                      : QStringLiteral("id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
}

QString StoreConnection::tableCountSql() const
{
    // A query of the catalog, not to_regclass(): that looks in the server's
    // catalog cache, which may not yet know of a table another station made
    // while this one waited for the schema lock.
    return isSqlite() ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?")
                      : QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema() "
                                       "AND tablename = ?");
}

QString StoreConnection::schemaLockSql() const
{
    // SQLite's BEGIN IMMEDIATE already holds the file; PostgreSQL takes a
    // lock of this one number for the rest of the transaction.
    return isSqlite() ? QString() : QStringLiteral("SELECT pg_advisory_xact_lock(7314019)");
}

Failure StoreConnection::failure(const QString &doing, const QSqlError &error) const
{
    QString cause = error.databaseText().simplified();
    const QString driverText = error.driverText().simplified();
    if (cause.isEmpty())
        cause = driverText;
    if (cause.isEmpty())
        cause = QStringLiteral("the driver gave no reason");
    return failure(doing, cause);
}

Failure StoreConnection::failure(const QString &doing, const QString &cause) const
{
    QString message = QStringLiteral("records store %1: %2: %3").arg(url_.display(), doing, cause);
    if (const QString hint = hintFor(cause, busyTimeout_); !hint.isEmpty())
        message += QStringLiteral("; ") + hint;
    return {FailureKind::Store, message};
}

} // namespace kavrel::records
