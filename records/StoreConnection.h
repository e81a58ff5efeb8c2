#pragma once

#include "records/StoreUrl.h"
#include "records/StoreWaits.h"
#include "result/Result.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kavrel::records {

// One Qt SQL connection to a store and the few places where SQLite and
// PostgreSQL differ. It is made, used and closed on one thread (a
// StoreThread's), as Qt SQL requires; nothing of it (a query least of all)
// leaves that thread. Every failure is FailureKind::Store and reads
// "records store URL: what was being done: the cause[; what to do]".
class StoreConnection {
public:
    // What opening may make: Create makes what is missing, Existing makes
    // nothing and opens an SQLite file read-only, for the commands that
    // only read, which must not leave a store behind where a name was
    // mistyped.
    enum class Access { Create, Existing };

    // SQLite: the file's folder made, WAL mode; a statement that finds the
    // file held by another process's transaction is tried again for up to
    // waits.busy, unless a transaction of this connection is open (then it
    // fails at once). PostgreSQL: through libpq (password from PGPASSWORD or
    // ~/.pgpass), the server limiting a statement to waits.statement and a
    // lock to 10 s. Once givenUp is set (the caller stopped waiting), every
    // statement fails at once, nothing more is committed and Qt SQL is asked
    // nothing more: the program may be ending around this thread.
    // The connection goes to connection even when it does not open, so that
    // its thread closes it where it chooses.
    // With Existing, an SQLite file that is not there is refused ("there is
    // no such store").
    static result::Check Open(const StoreUrl &url, const StoreWaits &waits, const std::atomic<bool> &givenUp,
                              std::unique_ptr<StoreConnection> &connection, Access access = Access::Create);
    ~StoreConnection();
    StoreConnection(const StoreConnection &) = delete;
    StoreConnection &operator=(const StoreConnection &) = delete;

    const StoreUrl &url() const { return url_; }
    bool isSqlite() const { return url_.kind == StoreUrl::Kind::Sqlite; }

    // The socket to the server, so that a caller who gives up can shut it
    // down and end a statement that waits on it; -1 for SQLite.
    int socket() const;
    // Why the connection to the server is gone, once it is; every statement
    // fails at once with it from then on. Empty while the connection holds.
    const QString &lostCause() const { return lostCause_; }

    // Prepared once, run many times with execute.
    result::Result<QSqlQuery> prepare(const QString &sql, const QString &doing);
    result::Check execute(QSqlQuery &query, const QVariantList &values, const QString &doing);
    // One statement, its values bound to its ? in order; read forward only.
    result::Result<QSqlQuery> run(const QString &sql, const QVariantList &values, const QString &doing);

    // A query kept open from one call to the next, so that a long listing
    // comes in parts; readRows hands up to count of its rows to row, and
    // says whether more may follow.
    result::Check startReading(const QString &sql, const QVariantList &values, const QString &doing);
    result::Result<bool> readRows(int count, const std::function<void(const QSqlQuery &)> &row, const QString &doing);

    // A transaction that writes: SQLite takes the file's write lock at once,
    // so two processes' claims run one after the other.
    result::Check begin(const QString &doing);
    result::Check commit(const QString &doing);
    void rollback();

    // SQL for the store's clock in milliseconds since 1970 (UTC): claims are
    // timed by it, so the stations' clocks need not agree.
    QString nowMsSql() const;
    // The id column of a table: a 64-bit key the store counts up.
    QString idColumnSql() const;
    // One row, one count: is there a table named by the one value?
    QString tableCountSql() const;
    // Keeps a second station from making the same tables at the same time.
    QString schemaLockSql() const;

    result::Failure failure(const QString &doing, const QString &cause) const;

private:
    StoreConnection(const StoreUrl &url, const QString &name, const StoreWaits &waits,
                    const std::atomic<bool> &givenUp);
    result::Check start(Access access);
    result::Check checkSqliteFileThere() const;
    // Empty when a statement may be sent; else why not.
    QString refusal() const;
    // The driver's words, or ours where it has none; notes a lost connection.
    result::Failure driverFailure(const QString &doing, const QSqlError &error);

    StoreUrl url_;
    QString name_;
    StoreWaits waits_;
    const std::atomic<bool> &givenUp_;
    QSqlDatabase db_;
    bool inTransaction_ = false;
    QString lostCause_;
    std::optional<QSqlQuery> reading_;
};

// Rolls back unless committed, so that an early return leaves nothing half done.
class WriteTransaction {
public:
    explicit WriteTransaction(StoreConnection &connection)
        : connection_(connection)
    {}
    ~WriteTransaction()
    {
        if (open_)
            connection_.rollback();
    }
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    result::Check begin(const QString &doing)
    {
        result::Check begun = connection_.begin(doing);
        open_ = begun.ok();
        return begun;
    }
    result::Check commit(const QString &doing)
    {
        result::Check committed = connection_.commit(doing);
        open_ = !committed.ok();
        return committed;
    }

private:
    StoreConnection &connection_;
    bool open_ = false;
};

} // namespace kavrel::records
