#pragma once

#include "records/StoreUrl.h"
#include "tests/support/PostgresServer.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

// The two kinds of store the cases run on: "sqlite", a new file in a
// temporary folder, and "postgresql", a new database on a throw-away server
// started for the test program. The PostgreSQL rows are skipped only when
// PostgreSQL is not installed; a server that does not start fails them.
class StoreBackends {
public:
    // In initTestCase, once the application exists.
    void start() { server_ = std::make_unique<PostgresServer>(); }

    static QStringList kinds() { return {QStringLiteral("sqlite"), QStringLiteral("postgresql")}; }

    PostgresServer &server() { return *server_; }

    // Empty when the kind's stores can be made; else why not, and
    // skipped() says whether that is a skip or a failure.
    QString unavailable(const QString &kind) const
    {
        if (kind != QLatin1String("postgresql"))
            return dir_.isValid() ? QString() : QStringLiteral("no temporary folder");
        return server_->missing().isEmpty() ? server_->error() : server_->missing();
    }
    bool skipped(const QString &kind) const
    {
        return kind == QLatin1String("postgresql") && !server_->missing().isEmpty();
    }

    // A store that does not exist yet (SQLite) or is empty (PostgreSQL).
    kavrel::records::StoreUrl fresh(const QString &kind, QString &error)
    {
        const int number = ++made_;
        const QString text = kind == QLatin1String("sqlite")
            ? QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("store-%1/records.sqlite").arg(number))
            : server_->url(QStringLiteral("store_%1").arg(number));
        if (kind == QLatin1String("postgresql"))
            error = server_->createDatabase(QStringLiteral("store_%1").arg(number));
        const kavrel::result::Result<kavrel::records::StoreUrl> url = kavrel::records::StoreUrl::Parse(text);
        if (!url.ok())
            error = url.message();
        return url.ok() ? url.value() : kavrel::records::StoreUrl();
    }

    QString path(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<PostgresServer> server_;
    int made_ = 0;
};

// One row per kind of store, in the column "kind".
inline void AddKindRows()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : StoreBackends::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// Declares StoreUrl url: a new store of the kind, or skips the row (no
// PostgreSQL installed) or fails it (its server did not start).
#define NEW_STORE_URL(backends, kind, url)                                                      \
    if ((backends).skipped(kind))                                                               \
        QSKIP(qPrintable((backends).unavailable(kind)));                                        \
    QVERIFY2((backends).unavailable(kind).isEmpty(), qPrintable((backends).unavailable(kind))); \
    QString url##Error;                                                                         \
    const StoreUrl url = (backends).fresh(kind, url##Error);                                    \
    QVERIFY2(url##Error.isEmpty(), qPrintable(url##Error))

// A connection of its own to the store's database, behind the store's back,
// as another program (or an older or newer kavrel-m1) would make it; closed
// and removed when it goes.
class RawConnection {
public:
    RawConnection(const kavrel::records::StoreUrl &url, const QString &name)
        : name_(name)
    {
        db_ = QSqlDatabase::addDatabase(url.kind == kavrel::records::StoreUrl::Kind::Sqlite ? QStringLiteral("QSQLITE")
                                                                                            : QStringLiteral("QPSQL"),
                                        name);
        if (url.kind == kavrel::records::StoreUrl::Kind::Sqlite) {
            db_.setDatabaseName(url.path);
        } else {
            db_.setHostName(url.host);
            db_.setPort(url.port);
            db_.setUserName(url.user);
            db_.setDatabaseName(url.database);
        }
        if (!db_.open())
            error_ = db_.lastError().text();
    }
    ~RawConnection()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    // Runs the statements in turn; empty when all ran, else the first error.
    QString run(const QStringList &statements)
    {
        for (const QString &sql : statements) {
            if (!error_.isEmpty())
                break;
            QSqlQuery query(db_);
            if (!query.exec(sql))
                error_ = query.lastError().text();
        }
        return error_;
    }

private:
    QString name_;
    QSqlDatabase db_;
    QString error_;
};

// One statement on the store's database behind the store's back. Empty when it ran.
inline QString RunRawSql(const kavrel::records::StoreUrl &url, const QString &sql)
{
    return RawConnection(url, QStringLiteral("raw")).run({sql});
}

// Another connection that holds the store in an open transaction, so that a
// claim waits for it: SQLite's file (BEGIN EXCLUSIVE), PostgreSQL's claims
// table (LOCK TABLE). The store's tables must be there. Let go when it goes.
class HeldStore {
public:
    explicit HeldStore(const kavrel::records::StoreUrl &url)
        : connection_(url, QStringLiteral("held"))
    {
        error_ = connection_.run(url.kind == kavrel::records::StoreUrl::Kind::Sqlite
                                     ? QStringList{QStringLiteral("BEGIN EXCLUSIVE")}
                                     : QStringList{QStringLiteral("BEGIN"),
                                                   QStringLiteral("LOCK TABLE card_claims IN ACCESS EXCLUSIVE MODE")});
    }
    ~HeldStore() { (void)connection_.run({QStringLiteral("ROLLBACK")}); }
    // Empty when the store is held.
    const QString &error() const { return error_; }

private:
    RawConnection connection_;
    QString error_;
};

// Every process of a PostgreSQL server stopped (SIGSTOP), as a server that
// hangs: its kernel still takes connections and acknowledges what is sent,
// and nothing answers. They go on (SIGCONT) when the guard goes, however the
// test ended.
class FrozenServer {
public:
    explicit FrozenServer(qint64 postmaster)
    {
        // The postmaster first, so that it forks no child after the list is read.
        freeze(postmaster);
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(postmaster));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray &child : children.readAll().simplified().split(' '))
                if (!child.isEmpty())
                    freeze(child.toLongLong());
    }
    ~FrozenServer()
    {
        for (const pid_t pid : frozen_)
            ::kill(pid, SIGCONT);
    }
    FrozenServer(const FrozenServer &) = delete;
    FrozenServer &operator=(const FrozenServer &) = delete;

    // The postmaster and at least one child are stopped.
    bool frozen() const { return frozen_.size() > 1; }

private:
    void freeze(qint64 pid)
    {
        if (pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0)
            frozen_.append(pid_t(pid));
    }

    QList<pid_t> frozen_;
};

// Every message that goes through Qt's message handler meanwhile (Qt's own
// warnings among them), from any thread.
class CapturedMessages {
public:
    CapturedMessages()
    {
        {
            const QMutexLocker locker(&mutex());
            noted().clear();
        }
        previous_ = qInstallMessageHandler(note);
    }
    ~CapturedMessages() { qInstallMessageHandler(previous_); }
    CapturedMessages(const CapturedMessages &) = delete;
    CapturedMessages &operator=(const CapturedMessages &) = delete;

    QStringList messages() const
    {
        const QMutexLocker locker(&mutex());
        return noted();
    }

private:
    static void note(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        const QMutexLocker locker(&mutex());
        noted().append(text);
    }
    static QMutex &mutex()
    {
        static QMutex lock;
        return lock;
    }
    static QStringList &noted()
    {
        static QStringList messages;
        return messages;
    }

    QtMessageHandler previous_ = nullptr;
};

// A station in another process (records_station, KAVREL_RECORDS_STATION)
// that has opened the store and waits to claim.
class StationProcess {
public:
    StationProcess(const kavrel::records::StoreUrl &url, const QString &uid, const QString &sha256,
                   const QString &station)
    {
        process_.start(QStringLiteral(KAVREL_RECORDS_STATION),
                       {url.display(), QStringLiteral("claim"), uid, sha256, station});
    }
    ~StationProcess() { end(); }

    // "ready" once it has opened the store.
    QString awaitLine()
    {
        while (!process_.canReadLine() && process_.state() != QProcess::NotRunning)
            if (!process_.waitForReadyRead(60000))
                break;
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    void claim() { process_.write("go\n"); }
    // As a station that crashes: its claim is left unfinished.
    void end()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(30000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

private:
    QProcess process_;
};
