#include "config/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using kavrel::config::DefaultKeyText;
using kavrel::config::DefaultTrailerTailText;
using kavrel::config::LoadOperatorSettings;
using kavrel::config::OperatorSettings;
using kavrel::config::PortPathSetting;
using kavrel::config::RemovePortPathSetting;
using kavrel::config::SaveScanCommNo;
using kavrel::config::SetPortPathSetting;
using kavrel::config::SettingsFilePath;

namespace {

QSettings rawFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TIRAX", "KAVRELConfig");
}

} // namespace

// A settings path that holds something other than a regular file: a FIFO
// would block whoever opens it, and a write must not replace it.
class SettingsSpecialFilesTest : public QObject {
    Q_OBJECT

    QString path;

    // Runs the call on a thread of its own; a call that hangs on the FIFO is
    // set free by a writer that opens and closes it, and the test fails.
    void finishesWithoutBlocking(const std::function<void()> &call)
    {
        auto done = std::async(std::launch::async, call);
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return;
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        done.wait();
        QFAIL("the settings call blocked on the FIFO");
    }

private slots:
    void init()
    {
        path = SettingsFilePath();
        QFile::remove(path);
        QDir().mkpath(QFileInfo(path).path());
    }
    void cleanup() { QFile::remove(path); }

    void pathIsTheOneQSettingsUses() { QCOMPARE(path, rawFile().fileName()); }

    void fifoCountsAsAMissingFileThatTakesNoChanges()
    {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        OperatorSettings loaded;
        loaded.scanCommNo = 9;
        QString port = "unread";
        bool written = true;
        bool removed = true;
        finishesWithoutBlocking([&] {
            loaded = LoadOperatorSettings();
            SaveScanCommNo(4);
            port = PortPathSetting(3);
            written = SetPortPathSetting(3, "/dev/ttyUSB0");
            removed = RemovePortPathSetting(3);
        });
        QCOMPARE(loaded.scanCommNo, 1);
        QCOMPARE(loaded.defaultKey, QString(DefaultKeyText));
        QCOMPARE(loaded.trailerTail, QString(DefaultTrailerTailText));
        QVERIFY(port.isEmpty());
        QVERIFY(!written);
        QVERIFY(!removed);
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
    }

    void directoryCountsAsAMissingFile()
    {
        QVERIFY(QDir().mkdir(path));
        QCOMPARE(LoadOperatorSettings().scanCommNo, 1);
        QVERIFY(!SetPortPathSetting(3, "/dev/ttyUSB0"));
        QVERIFY(QFileInfo(path).isDir());
        QDir().rmdir(path);
    }

    void linkToARegularFileIsUsed()
    {
        const QString target = QFileInfo(path).path() + "/real.conf";
        QFile::remove(target);
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nScanCommNo=6\n");
        }
        QVERIFY(QFile::link(target, path));
        QCOMPARE(LoadOperatorSettings().scanCommNo, 6);
        QVERIFY(SetPortPathSetting(3, "/dev/ttyUSB0"));
        QCOMPARE(PortPathSetting(3), QString("/dev/ttyUSB0"));
        QFile::remove(target);
    }
};

QTEST_GUILESS_MAIN(SettingsSpecialFilesTest)
#include "tst_settings_special_files.moc"
