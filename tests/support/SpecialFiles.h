#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The table of the kinds of SpecialFile with the words a refusal uses for
// them: columns "kind" and "what".
inline void AddSpecialFileRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("what");
    QTest::newRow("FIFO") << "fifo"
                          << "a FIFO";
    QTest::newRow("folder") << "folder"
                            << "a folder";
    QTest::newRow("device") << "device"
                            << "a character device";
}

// Paths that exist and are not regular files, for checking that they are
// refused: "fifo" and "device" (made in folder) and "folder" (the folder
// itself). Empty when the FIFO cannot be made.
inline QString SpecialFile(const QString &kind, const QDir &folder)
{
    if (kind == QLatin1String("folder"))
        return folder.path();
    const bool device = kind == QLatin1String("device");
    const QString path = folder.filePath(device ? QStringLiteral("special.device") : QStringLiteral("special.fifo"));
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(path);
    if (!device)
        return ::mkfifo(name.constData(), 0600) == 0 ? path : QString();
    // A device node of its own (the null device's numbers), so that a writer
    // that wrongly replaces it harms nothing. Only root may make one, and
    // anyone else cannot replace /dev/null either.
    return ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0 ? path : QStringLiteral("/dev/null");
}

// The file type of path as lstat() sees it (0 when it is gone).
inline mode_t FileTypeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// Runs call on a thread of its own. False when it had not returned within
// five seconds: it hung in open() on the FIFO at path, and a writer that
// opens and closes the FIFO then sets it free.
inline bool FinishesWithoutBlocking(const std::function<void()> &call, const QString &path)
{
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return true;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    return false;
}

// The test of a row of AddSpecialFileRows: read and write take the path and
// give their error texts; each must finish, refuse with the words for its
// kind, and leave the file as it was.
inline void ExpectSpecialFileRefused(const std::function<QString(const QString &)> &read,
                                     const std::function<QString(const QString &)> &write)
{
    QFETCH(QString, kind);
    QFETCH(QString, what);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = SpecialFile(kind, QDir(dir.path()));
    QVERIFY(!path.isEmpty());
    const mode_t type = FileTypeOf(path);
    QString readError;
    QString writeError;
    QVERIFY(FinishesWithoutBlocking(
        [&] {
            readError = read(path);
            writeError = write(path);
        },
        path));
    QCOMPARE(readError, path + ": is " + what + ", not a regular file, and is not read; name a regular file");
    QCOMPARE(writeError,
             path + ": is " + what + ", not a regular file, and is left as it is; name a regular file to write");
    QCOMPARE(FileTypeOf(path), type);
}
