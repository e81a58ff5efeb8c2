#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QVersionNumber>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

// A throw-away PostgreSQL server for one test program: a cluster made by
// initdb in a temporary folder, the server on 127.0.0.1 and a free port,
// superuser "kavrel" without a password (trust); for tests made for speed
// (no fsync), for benchmarks durable as a real server.
// Run as root (as CI does), it runs as the user postgres (else nobody),
// which owns the folder, since the server refuses to run as root. The server
// runs in the foreground as this process's child and is told to stop
// (SIGINT, a fast shutdown) when this process ends in any way, so a test
// that crashes or is killed leaves no server behind.
class PostgresServer {
public:
    enum class Durability { Fast, AsAServer };

    explicit PostgresServer(Durability durability = Durability::Fast)
        : durability_(durability)
    {
        binDir_ = findBinDir();
        if (binDir_.isEmpty()) {
            missing_ = QStringLiteral("PostgreSQL's initdb is not installed (apt-get install postgresql; scripts/setup "
                                      "installs it): the PostgreSQL cases are skipped");
            return;
        }
        if (!dir_.isValid() || !chooseUser()) {
            error_ = QStringLiteral("cannot prepare the temporary folder %1 for the server").arg(dir_.path());
            return;
        }
        port_ = freePort();
        QProcess initdb;
        prepare(initdb);
        initdb.setProcessChannelMode(QProcess::MergedChannels);
        initdb.start(binDir_ + QStringLiteral("/initdb"),
                     {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QStringLiteral("kavrel"),
                      QStringLiteral("--auth=trust"), QStringLiteral("--no-locale"), QStringLiteral("-E"),
                      QStringLiteral("UTF8"), QStringLiteral("--no-sync")});
        if (!initdb.waitForFinished(120000) || initdb.exitStatus() != QProcess::NormalExit || initdb.exitCode() != 0) {
            error_ = QStringLiteral("initdb failed: %1 %2")
                         .arg(initdb.errorString(), QString::fromLocal8Bit(initdb.readAll()));
            return;
        }
        start();
    }
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;
    ~PostgresServer() { stop(); }

    // Empty when PostgreSQL is installed; else why its cases are skipped.
    const QString &missing() const { return missing_; }
    // Empty when the server runs; else what went wrong.
    const QString &error() const { return error_; }
    quint16 port() const { return port_; }
    // The postmaster, the parent of the server's other processes.
    qint64 pid() const { return server_.processId(); }

    QString url(const QString &database) const
    {
        return QStringLiteral("postgresql://kavrel@127.0.0.1:%1/%2").arg(port_).arg(database);
    }

    // Empty when the database was made, else why not.
    QString createDatabase(const QString &name) const
    {
        QProcess psql;
        psql.setProcessChannelMode(QProcess::MergedChannels);
        psql.start(binDir_ + QStringLiteral("/psql"),
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_),
                    QStringLiteral("-U"), QStringLiteral("kavrel"), QStringLiteral("-d"), QStringLiteral("postgres"),
                    QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-q"), QStringLiteral("-c"),
                    QStringLiteral("CREATE DATABASE \"%1\"").arg(name)});
        if (!psql.waitForFinished(30000) || psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0)
            return QStringLiteral("CREATE DATABASE %1 failed: %2 %3")
                .arg(name, psql.errorString(), QString::fromLocal8Bit(psql.readAll()));
        return {};
    }

    // Starts the server on its cluster and port; true once it takes connections.
    bool start()
    {
        if (server_.state() != QProcess::NotRunning)
            return true;
        prepare(server_);
        server_.setStandardOutputFile(logPath(), QIODevice::Append);
        server_.setStandardErrorFile(logPath(), QIODevice::Append);
        QStringList arguments{
            QStringLiteral("-D"), dataDir(),   QStringLiteral("-p"), QString::number(port_),
            QStringLiteral("-k"), dir_.path(), QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1")};
        if (durability_ == Durability::Fast)
            arguments << QStringLiteral("-c") << QStringLiteral("fsync=off") << QStringLiteral("-c")
                      << QStringLiteral("full_page_writes=off");
        server_.start(binDir_ + QStringLiteral("/postgres"), arguments);
        if (!server_.waitForStarted(30000)) {
            error_ = QStringLiteral("postgres did not start: %1").arg(server_.errorString());
            return false;
        }
        const QDeadlineTimer deadline(60000);
        QString answer;
        while (!deadline.hasExpired() && server_.state() == QProcess::Running) {
            if (ready(answer))
                return true;
            QThread::msleep(100);
        }
        error_ = QStringLiteral("the server on port %1 did not become ready (pg_isready: %2): %3")
                     .arg(port_)
                     .arg(answer, logTail());
        return false;
    }

    // A fast shutdown: clients are cut off, as when an administrator stops it.
    void stop()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(server_.processId()), SIGINT);
        if (!server_.waitForFinished(30000)) {
            server_.kill();
            server_.waitForFinished(10000);
        }
    }

private:
    static QString findBinDir()
    {
        // A link on PATH leads to the folder of the server's other programs.
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("initdb"));
        if (!onPath.isEmpty())
            return QFileInfo(QFileInfo(onPath).canonicalFilePath()).absolutePath();
        // Debian keeps each major version's programs apart and puts none on PATH.
        QString best;
        QVersionNumber bestVersion;
        const QDir versions(QStringLiteral("/usr/lib/postgresql"));
        for (const QString &name : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QVersionNumber version = QVersionNumber::fromString(name);
            if (QFile::exists(versions.filePath(name + QStringLiteral("/bin/initdb"))) && version > bestVersion) {
                bestVersion = version;
                best = versions.filePath(name + QStringLiteral("/bin"));
            }
        }
        return best;
    }

    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // As root, the server's user owns the folder; its IDs are looked up here,
    // since the child may only make system calls between fork and exec.
    bool chooseUser()
    {
        if (::geteuid() != 0)
            return true;
        const passwd *user = ::getpwnam("postgres");
        if (!user)
            user = ::getpwnam("nobody");
        if (!user)
            return false;
        uid_ = user->pw_uid;
        gid_ = user->pw_gid;
        switchUser_ = true;
        return ::chown(QFile::encodeName(dir_.path()).constData(), uid_, gid_) == 0;
    }

    void prepare(QProcess &process) const
    {
        process.setWorkingDirectory(dir_.path());
        const bool switchUser = switchUser_;
        const uid_t uid = uid_;
        const gid_t gid = gid_;
        process.setChildProcessModifier([switchUser, uid, gid] {
            if (switchUser && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                ::_exit(127);
            // Set after the user changed, which clears it.
            ::prctl(PR_SET_PDEATHSIG, SIGINT);
        });
    }

    // pg_isready's answer goes to answer.
    bool ready(QString &answer) const
    {
        QProcess isReady;
        isReady.setProcessChannelMode(QProcess::MergedChannels);
        isReady.start(binDir_ + QStringLiteral("/pg_isready"),
                      {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_),
                       QStringLiteral("-t"), QStringLiteral("2")});
        const bool finished = isReady.waitForFinished(10000);
        answer = QStringLiteral("%1 %2, %3")
                     .arg(isReady.errorString())
                     .arg(isReady.exitCode())
                     .arg(QString::fromLocal8Bit(isReady.readAll()));
        return finished && isReady.exitStatus() == QProcess::NormalExit && isReady.exitCode() == 0;
    }

    QString logTail() const
    {
        QFile log(logPath());
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(2000)) : QString();
    }

    QString dataDir() const { return dir_.filePath(QStringLiteral("data")); }
    QString logPath() const { return dir_.filePath(QStringLiteral("server.log")); }

    Durability durability_;
    QString binDir_;
    QString missing_;
    QString error_;
    QTemporaryDir dir_;
    quint16 port_ = 0;
    bool switchUser_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    QProcess server_;
};
