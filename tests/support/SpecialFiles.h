#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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
    struct stat info{};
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
