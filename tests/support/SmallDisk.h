#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// A disk that fills up when a test says so: a tmpfs of a few KiB on a
// temporary folder, mounted in a mount namespace of the test program's own,
// so that no other program on the machine sees it and it goes with the test.
// The programs a test starts share the namespace and see the same disk.

namespace small_disk_detail {

inline QString systemText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

inline bool writeWhole(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

} // namespace small_disk_detail

// Puts the program into a mount namespace of its own (and, when it is not
// root, a user namespace in which it is), with mounts that do not propagate
// out. Call it first in main(): a user namespace is only entered by a program
// with one thread. Empty when done; else why not, for QSKIP.
inline QString EnterOwnMountNamespace()
{
    using small_disk_detail::systemText;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return systemText("unshare (neither root nor allowed a user namespace)");
        // As the one user of the new namespace, mapped to root there.
        using small_disk_detail::writeWhole;
        if (!writeWhole("/proc/self/setgroups", "deny")
            || !writeWhole("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1")
            || !writeWhole("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1"))
            return systemText("the user namespace's id maps");
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return systemText("making the mounts private");
    return {};
}

// A test's main() that enters the namespace first; the test object takes
// what EnterOwnMountNamespace said.
#define KAVREL_SMALL_DISK_TEST_MAIN(TestObject)               \
    int main(int argc, char *argv[])                          \
    {                                                         \
        const QString unavailable = EnterOwnMountNamespace(); \
        QCoreApplication application(argc, argv);             \
        TestObject test(unavailable);                         \
        return QTest::qExec(&test, argc, argv);               \
    }

// Declares SmallDisk name of kib KiB, or skips the test, saying why there is
// none, when unavailable (what EnterOwnMountNamespace said) is not empty.
#define KAVREL_SMALL_DISK_OR_SKIP(unavailable, name, kib) \
    if (!(unavailable).isEmpty())                         \
        QSKIP(qPrintable(unavailable));                   \
    const SmallDisk name(kib);                            \
    QVERIFY2(name.error().isEmpty(), qPrintable(name.error()))

class SmallDisk {
public:
    // Mounts a tmpfs of kib KiB; error() says why when it could not.
    explicit SmallDisk(int kib = 32)
    {
        if (!dir_.isValid()) {
            error_ = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0)
            error_ = small_disk_detail::systemText("mount -t tmpfs");
        mounted_ = error_.isEmpty();
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    QString error() const { return error_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }

    // Takes all the room that is left with the file "filler", then gives
    // back leaveBytes of it (whole pages are what tmpfs hands out). False
    // when the disk did not fill.
    bool fill(qint64 leaveBytes = 0) const
    {
        QFile filler(filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {}
        // What a last page partly written left.
        while (filler.write(page.left(1)) == 1) {}
        return filler.resize(std::max<qint64>(0, filler.size() - leaveBytes));
    }

    // Every file on the disk but the filler, by name, with its bytes.
    QMap<QString, QByteArray> contents() const
    {
        QMap<QString, QByteArray> files;
        for (const QString &name : QDir(path()).entryList(QDir::Files | QDir::Hidden)) {
            if (name == QLatin1String("filler"))
                continue;
            QFile file(filePath(name));
            files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
        }
        return files;
    }

private:
    QTemporaryDir dir_;
    QString error_;
    bool mounted_ = false;
};
