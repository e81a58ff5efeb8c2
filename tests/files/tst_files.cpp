#include "files/AppendingFile.h"
#include "files/BoundedRead.h"
#include "files/FileReplacement.h"
#include "tests/support/FileLines.h"
#include "tests/support/SmallDisk.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using kavrel::files::AppendingFile;
using kavrel::files::FileReplacement;
using kavrel::files::ReadBounded;
using kavrel::files::ReplaceFile;
using kavrel::result::Check;
using kavrel::result::FailureKind;
using kavrel::result::Result;

// The one whole-file replace, the one whole-or-nothing append and the one
// bounded read, on a tmpfs that fills up.
class FilesTest : public QObject {
    Q_OBJECT

public:
    explicit FilesTest(const QString &unavailable)
        : unavailable_(unavailable)
    {}

private:
    QString unavailable_;

private slots:
    // The old file stays unless the whole new one was written and synced;
    // the message gives the system's reason.
    void aReplaceThatDoesNotFitLeavesTheOldFile_data()
    {
        QTest::addColumn<qint64>("left");
        QTest::newRow("disk full") << qint64(0);
        QTest::newRow("4 KiB left, the new file cut part way") << qint64(4096);
    }
    void aReplaceThatDoesNotFitLeavesTheOldFile()
    {
        QFETCH(qint64, left);
        KAVREL_SMALL_DISK_OR_SKIP(unavailable_, disk, 32);
        const QString path = disk.filePath("card.mct");
        const QByteArray old(5000, 'o');
        QVERIFY(ReplaceFile(path, old).ok());
        QVERIFY(disk.fill(left));
        const Check replaced = ReplaceFile(path, QByteArray(9000, 'n'));
        QVERIFY(replaced.failedWith(FailureKind::File));
        QCOMPARE(replaced.message(), path + ": cannot be written: No space left on device");
        // The old bytes, and no temporary file beside them.
        QCOMPARE(disk.contents(), (QMap<QString, QByteArray>{{"card.mct", old}}));
    }

    // A writer that gives up before commit (a store that failed part way
    // through an export) leaves the old file as it was.
    void aReplacementNotCommittedLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("records.csv");
        QVERIFY(WriteFileBytes(path, "old\n"));
        {
            Result<std::unique_ptr<FileReplacement>> begun = FileReplacement::Begin(path);
            QVERIFY2(begun.ok(), qPrintable(begun.message()));
            QVERIFY(begun.value()->write("new\n").ok());
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"records.csv"});
        QCOMPARE(FileBytes(path), QByteArray("old\n"));
    }

    // A record goes whole or not at all: one that does not fit is cut back to
    // where it began, so no half line is left for the next to follow.
    void anAppendIsWholeOrNothing_data()
    {
        QTest::addColumn<QByteArray>("old"); // empty: no file
        QTest::addColumn<int>("recordBytes");
        QTest::addColumn<bool>("added");
        const QByteArray old = QByteArray(300, 'o') + '\n';
        // The old file's last page has room for a short one.
        QTest::newRow("fits in the room left") << old << 100 << true;
        QTest::newRow("does not fit, written part way") << old << 9000 << false;
        QTest::newRow("a new file, nothing fits") << QByteArray() << 100 << false;
    }
    void anAppendIsWholeOrNothing()
    {
        QFETCH(QByteArray, old);
        QFETCH(int, recordBytes);
        QFETCH(bool, added);
        KAVREL_SMALL_DISK_OR_SKIP(unavailable_, disk, 32);
        const QString path = disk.filePath("units.jsonl");
        if (!old.isEmpty())
            QVERIFY(WriteFileBytes(path, old));
        QVERIFY(disk.fill());
        Result<std::unique_ptr<AppendingFile>> opened = AppendingFile::Open(path, "the report");
        QVERIFY2(opened.ok(), qPrintable(opened.message()));
        const QByteArray record = QByteArray(recordBytes - 1, 'r') + '\n';
        const Check appended = opened.value()->append(record);
        QCOMPARE(appended.ok(), added);
        QCOMPARE(FileBytes(path), added ? old + record : old);
        // A file that was not there is not left behind.
        QCOMPARE(QFileInfo::exists(path), !old.isEmpty());
        if (!added)
            QCOMPARE(appended.message(),
                     path + ": cannot add to the report: No space left on device; it is left as it was");
    }

    void readsAreBounded_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("said"); // empty: read whole
        QTest::newRow("under the limit") << 99 << "";
        QTest::newRow("at the limit") << 100 << "";
        QTest::newRow("one byte over") << 101 << ": 101 bytes, more than a test file may hold (at most 100)";
    }
    void readsAreBounded()
    {
        QFETCH(int, size);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString path = dir.filePath("f");
        const QByteArray bytes(size, 'b');
        QVERIFY(WriteFileBytes(path, bytes));
        QBuffer stream;
        stream.setData(bytes);
        QVERIFY(stream.open(QIODevice::ReadOnly));
        const Result<QByteArray> fromFile = ReadBounded(path, 100, "a test file may hold");
        const Result<QByteArray> fromStream = ReadBounded(stream, "standard input", 100, "a test file may hold");
        if (said.isEmpty()) {
            QCOMPARE(fromFile.value(), bytes);
            QCOMPARE(fromStream.value(), bytes);
            return;
        }
        QVERIFY(fromFile.failedWith(FailureKind::Input));
        QCOMPARE(fromFile.message(), path + said);
        QCOMPARE(fromStream.message(), "standard input" + said);
    }

    void aFileThatCannotBeReadSaysWhy()
    {
        const Result<QByteArray> missing = ReadBounded("/nonexistent/f", 100, "a test file may hold");
        QVERIFY(missing.failedWith(FailureKind::File));
        QCOMPARE(missing.message(), QString("/nonexistent/f: cannot be read: No such file or directory"));
    }
};

KAVREL_SMALL_DISK_TEST_MAIN(FilesTest)
#include "tst_files.moc"
