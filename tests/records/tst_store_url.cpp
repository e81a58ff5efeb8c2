#include "records/RecordStore.h"
#include "records/StoreUrl.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using kavrel::records::RecordStore;
using kavrel::records::StoreUrl;
using kavrel::result::FailureKind;
using kavrel::result::Result;

// Store URLs as operators write them: the forms taken, what is refused and
// why, a password never shown, and the default store.
class StoreUrlTest : public QObject {
    Q_OBJECT

private slots:
    void taken_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<StoreUrl::Kind>("kind");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        const QString here = QDir::currentPath();
        QTest::newRow("none") << "none" << StoreUrl::Kind::None << "none"
                              << "" << 0 << "";
        QTest::newRow("sqlite, absolute")
            << "sqlite:/srv/kavrel/records.sqlite" << StoreUrl::Kind::Sqlite << "sqlite:/srv/kavrel/records.sqlite"
            << "" << 0 << "";
        QTest::newRow("sqlite, relative")
            << "sqlite:line-2/records.sqlite" << StoreUrl::Kind::Sqlite << "sqlite:" + here + "/line-2/records.sqlite"
            << "" << 0 << "";
        QTest::newRow("sqlite, home") << "sqlite:~/records.sqlite" << StoreUrl::Kind::Sqlite
                                      << "sqlite:" + QDir::homePath() + "/records.sqlite"
                                      << "" << 0 << "";
        QTest::newRow("postgresql, host and database")
            << "postgresql://db.example/kavrel" << StoreUrl::Kind::Postgresql << "postgresql://db.example/kavrel"
            << "db.example" << 0 << "kavrel";
        QTest::newRow("postgres://, all parts")
            << "postgres://station@db.example:5433/kavrel?sslmode=verify-full" << StoreUrl::Kind::Postgresql
            << "postgresql://station@db.example:5433/kavrel?sslmode=verify-full"
            << "db.example" << 5433 << "kavrel";
        QTest::newRow("IPv6 host") << "postgresql://[fd00::20]:5432/kavrel" << StoreUrl::Kind::Postgresql
                                   << "postgresql://[fd00::20]:5432/kavrel"
                                   << "fd00::20" << 5432 << "kavrel";
        QTest::newRow("blanks around") << "  postgresql://db/kavrel \n"
                                       << StoreUrl::Kind::Postgresql << "postgresql://db/kavrel"
                                       << "db" << 0 << "kavrel";
    }
    void taken()
    {
        QFETCH(QString, text);
        QFETCH(StoreUrl::Kind, kind);
        QFETCH(QString, display);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        const Result<StoreUrl> url = StoreUrl::Parse(text);
        QVERIFY2(url.ok(), qPrintable(url.message()));
        QCOMPARE(url.value().kind, kind);
        QCOMPARE(url.value().display(), display);
        QCOMPARE(url.value().host, host);
        QCOMPARE(url.value().port, port);
        QCOMPARE(url.value().database, database);
        // What is shown parses back to the same store.
        const Result<StoreUrl> again = StoreUrl::Parse(display);
        QVERIFY(again.ok());
        QCOMPARE(again.value().display(), display);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("why");
        QTest::newRow("empty") << ""
                               << "empty";
        QTest::newRow("sqlite without a path") << "sqlite:"
                                               << "the file's path is missing";
        QTest::newRow("a password") << "postgresql://station:s3cret@db.example/kavrel"
                                    << "a password does not go in the URL; put it in ~/.pgpass or PGPASSWORD";
        QTest::newRow("a password with @ in it") << "postgresql://station:s3cr@t@db.example/kavrel"
                                                 << "put it in ~/.pgpass or PGPASSWORD";
        QTest::newRow("no host") << "postgresql:///kavrel"
                                 << "the server's host is missing";
        QTest::newRow("no database") << "postgresql://db.example"
                                     << "name one database";
        QTest::newRow("empty database") << "postgresql://db.example/"
                                        << "name one database";
        QTest::newRow("a path, not a database") << "postgresql://db.example/a/b"
                                                << "name one database";
        QTest::newRow("port 0") << "postgresql://db.example:0/kavrel"
                                << "the port \"0\" is not a number from 1 to 65535";
        QTest::newRow("port too high") << "postgresql://db.example:65536/kavrel"
                                       << "the port \"65536\"";
        QTest::newRow("port not a number") << "postgresql://db.example:pg/kavrel"
                                           << "the port \"pg\"";
        QTest::newRow("unknown sslmode") << "postgresql://db.example/kavrel?sslmode=maybe"
                                         << "sslmode \"maybe\" is none of";
        QTest::newRow("a password as a setting") << "postgresql://db.example/kavrel?password=s3cret"
                                                 << "\"password\" is not taken; the URL's only setting is sslmode";
        QTest::newRow("another kind") << "mysql://db.example/kavrel"
                                      << "no store of the kind \"mysql\"";
        QTest::newRow("a bare path") << "records.sqlite"
                                     << "not a store URL";
    }
    void refused()
    {
        QFETCH(QString, text);
        QFETCH(QString, why);
        const Result<StoreUrl> url = StoreUrl::Parse(text);
        QVERIFY(url.failedWith(FailureKind::Input));
        QVERIFY2(url.message().contains(why), qPrintable(url.message()));
        QVERIFY2(
            url.message().contains("use sqlite:PATH, postgresql://[USER@]HOST[:PORT]/DATABASE[?sslmode=MODE] or none"),
            qPrintable(url.message()));
        QVERIFY2(!url.message().contains("s3cr"), qPrintable(url.message()));
    }

    void theDefaultStoreIsMadeOnFirstUse()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        const StoreUrl url = StoreUrl::Default();
        QCOMPARE(url.kind, StoreUrl::Kind::Sqlite);
        QCOMPARE(url.path, data.path() + "/kavrel-m1/records.sqlite");
        QVERIFY(!QFileInfo::exists(data.path() + "/kavrel-m1"));
        const Result<std::unique_ptr<RecordStore>> store = RecordStore::Open(url);
        QVERIFY2(store.ok(), qPrintable(store.message()));
        QVERIFY(QFileInfo(url.path).isFile());
    }
};

QTEST_GUILESS_MAIN(StoreUrlTest)
#include "tst_store_url.moc"
