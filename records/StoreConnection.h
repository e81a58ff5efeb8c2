#pragma once

#include "records/StoreUrl.h"
#include "result/Result.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <memory>

namespace kavrel::records {

// One Qt SQL connection to a store and the few places where SQLite and
// PostgreSQL differ. Every failure is FailureKind::Store and reads
// "records store URL: what was being done: the cause[; what to do]".
class StoreConnection {
public:
    // What opening may make: Create makes what is missing, Existing makes
    // nothing and opens an SQLite file read-only, for the commands that
    // only read, which must not leave a store behind where a name was
    // mistyped.
    enum class Access { Create, Existing };

    // SQLite: the file's folder made, WAL mode, writers waiting up to
    // busyTimeout for another process's transaction; with Existing, a file
    // that is not there is refused ("there is no such store"). PostgreSQL:
    // through libpq (password from PGPASSWORD or ~/.pgpass), connecting
    // within 5 s, a statement within 30 s, a lock within 10 s.
    static result::Result<std::unique_ptr<StoreConnection>>
    Open(const StoreUrl &url, std::chrono::milliseconds busyTimeout, Access access = Access::Create);
    ~StoreConnection();
    StoreConnection(const StoreConnection &) = delete;
    StoreConnection &operator=(const StoreConnection &) = delete;

    const StoreUrl &url() const { return url_; }
    bool isSqlite() const { return url_.kind == StoreUrl::Kind::Sqlite; }

    // Prepared once, run many times with execute.
    result::Result<QSqlQuery> prepare(const QString &sql, const QString &doing);
    result::Check execute(QSqlQuery &query, const QVariantList &values, const QString &doing);
    // One statement, its values bound to its ? in order; read forward only.
    result::Result<QSqlQuery> run(const QString &sql, const QVariantList &values, const QString &doing);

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

    result::Failure failure(const QString &doing, const QSqlError &error) const;
    result::Failure failure(const QString &doing, const QString &cause) const;

private:
    StoreConnection(const StoreUrl &url, const QString &name, std::chrono::milliseconds busyTimeout);
    result::Check start(Access access);
    result::Check useWriteAheadLog();
    result::Check checkSqliteFileThere() const;

    StoreUrl url_;
    QString name_;
    std::chrono::milliseconds busyTimeout_;
    QSqlDatabase db_;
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
