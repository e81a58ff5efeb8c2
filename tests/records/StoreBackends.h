#pragma once

#include "records/StoreUrl.h"
#include "tests/support/PostgresServer.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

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

// Declares StoreUrl url: a new store of the kind, or skips the row (no
// PostgreSQL installed) or fails it (its server did not start).
#define NEW_STORE_URL(backends, kind, url)                                                      \
    if ((backends).skipped(kind))                                                               \
        QSKIP(qPrintable((backends).unavailable(kind)));                                        \
    QVERIFY2((backends).unavailable(kind).isEmpty(), qPrintable((backends).unavailable(kind))); \
    QString url##Error;                                                                         \
    const StoreUrl url = (backends).fresh(kind, url##Error);                                    \
    QVERIFY2(url##Error.isEmpty(), qPrintable(url##Error))

// One statement on the store's database behind the store's back, as another
// program (or an older or newer kavrel-m1) would run it. Empty when it ran.
inline QString RunRawSql(const kavrel::records::StoreUrl &url, const QString &sql)
{
    const QString name = QStringLiteral("raw");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            url.kind == kavrel::records::StoreUrl::Kind::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
            name);
        if (url.kind == kavrel::records::StoreUrl::Kind::Sqlite) {
            db.setDatabaseName(url.path);
        } else {
            db.setHostName(url.host);
            db.setPort(url.port);
            db.setUserName(url.user);
            db.setDatabaseName(url.database);
        }
        QSqlQuery query(db);
        if (!db.open())
            error = db.lastError().text();
        else if (!query.exec(sql))
            error = query.lastError().text();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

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
