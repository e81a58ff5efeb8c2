#include "records/StoreConnection.h"

#include "records/StoreFailure.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QStringList>
#include <QThread>

#include <libpq-fe.h>

#include <algorithm>
#include <utility>

using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::records {

namespace {

// SQLite's own wait for a file held by another process, before it answers
// "database is locked": short, so that the wait is ours and looks at the
// caller's stop between its tries.
constexpr int SqliteBusySliceMs = 25;
constexpr int LockedRetryPauseMs = 5;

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

// libpq's settings: a server that does not answer fails the connection a
// second before the caller's bound, so that libpq, not the caller, ends the
// usual wait and its thread is not left inside the driver; a network that
// stops carrying packets fails a statement within about 10 s instead of
// leaving it waiting. A server that stops answering on a live network
// (frozen, overloaded) is bounded only by the caller's own wait (StoreThread).
QString postgresqlOptions(const StoreUrl &url, const StoreWaits &waits)
{
    // libpq takes whole seconds, and no fewer than 2.
    const auto connectSeconds = std::max<qint64>(2, waits.connect.count() / 1000 - 1);
    QStringList options{QStringLiteral("connect_timeout=%1").arg(connectSeconds),
                        "application_name=kavrel-m1",
                        "keepalives_idle=5",
                        "keepalives_interval=2",
                        "keepalives_count=3",
                        "tcp_user_timeout=10000"};
    if (!url.sslMode.isEmpty())
        options << QStringLiteral("sslmode=") + url.sslMode;
    return options.join(QLatin1Char(';'));
}

// A statement that found another process's write lock on the file did
// nothing, so outside a transaction it may be sent again.
bool isLocked(const QSqlError &error)
{
    return error.databaseText().contains(QLatin1String("database is locked"));
}

void bindAll(QSqlQuery &query, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
}

// One try of a statement. PostgreSQL prepares no transaction or SET
// statement, so one without values is sent as it is.
bool send(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (values.isEmpty())
        return query.exec(sql);
    if (!query.prepare(sql))
        return false;
    bindAll(query, values);
    return query.exec();
}

} // namespace

StoreConnection::StoreConnection(const StoreUrl &url, const QString &name, const StoreWaits &waits,
                                 const std::atomic<bool> &givenUp)
    : url_(url)
    , name_(name)
    , waits_(waits)
    , givenUp_(givenUp)
    , db_(QSqlDatabase::addDatabase(driverOf(url), name))
{}

StoreConnection::~StoreConnection()
{
    reading_.reset();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

Check StoreConnection::Open(const StoreUrl &url, const StoreWaits &waits, const std::atomic<bool> &givenUp,
                            std::unique_ptr<StoreConnection> &connection, Access access)
{
    if (url.isNone())
        return Refused(QStringLiteral("records are off (none); there is no store to open"));
    if (!QSqlDatabase::isDriverAvailable(driverOf(url)))
        return Failure{FailureKind::Store,
                       QStringLiteral("records store %1: Qt SQL's %2 driver is not installed; install %3")
                           .arg(url.display(), driverOf(url), driverPackageOf(url))};
    connection.reset(new StoreConnection(url, connectionName(), waits, givenUp));
    return connection->start(access);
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
        db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusySliceMs)
                              + (existing ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
    } else {
        db_.setHostName(url_.host);
        if (url_.port != 0)
            db_.setPort(url_.port);
        db_.setDatabaseName(url_.database);
        if (!url_.user.isEmpty())
            db_.setUserName(url_.user);
        db_.setConnectOptions(postgresqlOptions(url_, waits_));
    }
    if (!db_.open())
        return driverFailure(QStringLiteral("cannot open it"), db_.lastError());
    // SQLite: the mode stays with the file once it is on, and a reader takes
    // it as the writers left it. Stations that open a new file at once race
    // to turn it on, and SQLite answers the loser "database is locked"
    // without a busy wait: run() tries again.
    const QStringList setUp = isSqlite()
        ? (existing ? QStringList() : QStringList{QStringLiteral("PRAGMA journal_mode = WAL")})
        : QStringList{QStringLiteral("SET client_min_messages = warning"),
                      QStringLiteral("SET statement_timeout = %1").arg(waits_.statement.count()),
                      QStringLiteral("SET lock_timeout = '10s'")};
    for (const QString &statement : setUp)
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

namespace {

PGconn *postgresqlHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the type by the struct behind libpq's typedef.
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

} // namespace

int StoreConnection::socket() const
{
    PGconn *connection = isSqlite() ? nullptr : postgresqlHandle(db_);
    return connection ? PQsocket(connection) : -1;
}

QString StoreConnection::refusal() const
{
    if (givenUp_.load())
        return QStringLiteral("the wait for the store was given up");
    if (!lostCause_.isEmpty())
        return QStringLiteral("the connection to the server was lost (%1)").arg(lostCause_);
    if (!db_.isOpen())
        return QStringLiteral("the connection to the server was lost");
    return {};
}

Result<QSqlQuery> StoreConnection::prepare(const QString &sql, const QString &doing)
{
    if (const QString refused = refusal(); !refused.isEmpty())
        return failure(doing, refused);
    QSqlQuery query(db_);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return driverFailure(doing, query.lastError());
    return query;
}

Check StoreConnection::execute(QSqlQuery &query, const QVariantList &values, const QString &doing)
{
    if (const QString refused = refusal(); !refused.isEmpty())
        return failure(doing, refused);
    bindAll(query, values);
    if (!query.exec())
        return driverFailure(doing, query.lastError());
    return {};
}

Result<QSqlQuery> StoreConnection::run(const QString &sql, const QVariantList &values, const QString &doing)
{
    const QDeadlineTimer busy(waits_.busy);
    for (;;) {
        if (const QString refused = refusal(); !refused.isEmpty())
            return failure(doing, refused);
        QSqlQuery query(db_);
        query.setForwardOnly(true);
        if (send(query, sql, values))
            return query;
        const QSqlError error = query.lastError();
        if (!isSqlite() || !isLocked(error) || inTransaction_ || busy.hasExpired())
            return driverFailure(doing, error);
        QThread::msleep(LockedRetryPauseMs);
    }
}

Check StoreConnection::startReading(const QString &sql, const QVariantList &values, const QString &doing)
{
    reading_.reset();
    Result<QSqlQuery> started = run(sql, values, doing);
    if (!started.ok())
        return started.failure();
    reading_ = std::move(started).value();
    return {};
}

Result<bool> StoreConnection::readRows(int count, const std::function<void(const QSqlQuery &)> &row,
                                       const QString &doing)
{
    if (const QString refused = refusal(); !refused.isEmpty())
        return failure(doing, refused);
    if (!reading_)
        return false;
    for (int read = 0; read < count; ++read) {
        if (!reading_->next()) {
            const QSqlError error = reading_->lastError();
            reading_.reset();
            if (error.isValid())
                return driverFailure(doing, error);
            return false;
        }
        row(*reading_);
    }
    return true;
}

Check StoreConnection::begin(const QString &doing)
{
    const auto begun = run(isSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), {}, doing);
    inTransaction_ = begun.ok();
    return begun.ok() ? Check() : Check(begun.failure());
}

Check StoreConnection::commit(const QString &doing)
{
    const auto committed = run(QStringLiteral("COMMIT"), {}, doing);
    inTransaction_ = inTransaction_ && !committed.ok();
    return committed.ok() ? Check() : Check(committed.failure());
}

void StoreConnection::rollback()
{
    inTransaction_ = false;
    // A connection given up or lost is rolled back by its close.
    if (refusal().isEmpty())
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

Failure StoreConnection::driverFailure(const QString &doing, const QSqlError &error)
{
    QString cause = error.databaseText().simplified();
    const QString driverText = error.driverText().simplified();
    if (cause.isEmpty())
        cause = driverText;
    if (cause.isEmpty())
        cause = isSqlite() ? QStringLiteral("SQLite gave no reason; check the file, its folder and the disk, then run "
                                            "the tool again")
                           : QStringLiteral("the server gave no reason; see the server's log, then run the tool again");
    // The statement that lost the connection says why; the ones after it
    // say that it is lost, and why, without asking the driver. A server that
    // ends the session sends its reason and closes: libpq learns of the close
    // only once it reads again.
    if (!isSqlite() && lostCause_.isEmpty()) {
        PGconn *connection = postgresqlHandle(db_);
        if (!db_.isOpen() || !connection || PQconsumeInput(connection) == 0 || PQstatus(connection) == CONNECTION_BAD)
            lostCause_ = cause;
    }
    return failure(doing, cause);
}

Failure StoreConnection::failure(const QString &doing, const QString &cause) const
{
    return StoreFailure(url_, doing, cause, waits_.busy);
}

} // namespace kavrel::records
