#include "card/DefaultKeys.h"
#include "card/KeyFile.h"
#include "tests/support/SpecialFiles.h"

#include <QTemporaryDir>
#include <QTest>

using kavrel::card::DefaultKeys;
using kavrel::card::KeyFileLoad;
using kavrel::card::ParseKeyFile;
using kavrel::card::ReadKeyFile;
using kavrel::card::WriteKeyFile;

namespace {

// Turns 12 digits into a key of 6 bytes. QByteArray::fromHex skips characters that are not
// hexadecimal, so a typing error here gives a wrong key and no error.
QList<QByteArray> keysOf(const QList<QByteArray> &hex)
{
    QList<QByteArray> keys;
    for (const QByteArray &h : hex)
        keys.append(QByteArray::fromHex(h));
    return keys;
}

} // namespace

class KeyFilesTest : public QObject {
    Q_OBJECT

private slots:
    void reads_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QList<QByteArray>>("keys");
        QTest::newRow("one key") << QByteArray("FFFFFFFFFFFF\n") << keysOf({"FFFFFFFFFFFF"});
        QTest::newRow("no final line end") << QByteArray("A0A1A2A3A4A5") << keysOf({"A0A1A2A3A4A5"});
        QTest::newRow("lower case, CRLF, spaces")
            << QByteArray("  a0a1a2a3a4a5 \r\nd3f7d3f7d3f7\r\n") << keysOf({"A0A1A2A3A4A5", "D3F7D3F7D3F7"});
        QTest::newRow("comments and blank lines")
            << QByteArray("# default keys\n\nFFFFFFFFFFFF # transport\n   \n#000000000000\nB0B1B2B3B4B5\n")
            << keysOf({"FFFFFFFFFFFF", "B0B1B2B3B4B5"});
        QTest::newRow("a repeated key kept once, first place")
            << QByteArray("111111111111\n222222222222\n111111111111\n") << keysOf({"111111111111", "222222222222"});
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                       "FFFFFFFFFFFF\n")
                                         << keysOf({"FFFFFFFFFFFF"});
        QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
    }
    void reads()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QList<QByteArray>, keys);
        const KeyFileLoad load = ParseKeyFile(contents, "keys.dic");
        QVERIFY2(load.ok(), qPrintable(load.message()));
        QCOMPARE(load.value(), keys);
    }

    void refuses_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("message");
        // A bad line may be a key mistyped: the message says what is wrong
        // with it, and none of its digits.
        const QString rule = QStringLiteral("; a key is 12 hexadecimal digits, and a comment starts with #");
        QTest::newRow("short key") << QByteArray("FFFFFFFFFFFF\nFFFFFFFFFF\n")
                                   << "keys.dic:2: not a key: 10 digits" + rule;
        QTest::newRow("long key") << QByteArray("\n\nFFFFFFFFFFFFFF\n") << "keys.dic:3: not a key: 14 digits" + rule;
        QTest::newRow("bad hex") << QByteArray("FFFFFFFFFFFG\n")
                                 << "keys.dic:1: not a key: \"G\" at column 12 is not a hexadecimal digit" + rule;
        QTest::newRow("column counted from the line's start")
            << QByteArray("   A0A1A2A3A4AZ\n")
            << "keys.dic:1: not a key: \"Z\" at column 15 is not a hexadecimal digit" + rule;
        QTest::newRow("two keys on a line")
            << QByteArray("# a\nFFFFFFFFFFFF 000000000000\n")
            << "keys.dic:2: not a key: \" \" at column 13 is not a hexadecimal digit" + rule;
        QTest::newRow("a comment after ;")
            << QByteArray("A0A1A2A3A4A5 ; main office\n")
            << "keys.dic:1: not a key: \" \" at column 13 is not a hexadecimal digit" + rule;
        QTest::newRow("escape sequence and bell")
            << QByteArray("\x1B[31mA0A1A2A3A4A5\x07\n")
            << "keys.dic:1: not a key: \"\\x1B\" at column 1 is not a hexadecimal digit" + rule;
        QTest::newRow("a byte beyond ASCII")
            << QByteArray("A0A1A2\xC3\xA9"
                          "A3A4A5\n")
            << "keys.dic:1: not a key: \"\\xC3\" at column 7 is not a hexadecimal digit" + rule;
        QTest::newRow("huge file") << QByteArray(2 * 1024 * 1024, '#')
                                   << "keys.dic: 2097152 bytes, more than a key file may hold (at most 1048576)";
    }
    void refuses()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, message);
        const KeyFileLoad load = ParseKeyFile(contents, "keys.dic");
        QVERIFY(!load.ok());
        QCOMPARE(load.message(), message);
    }

    void writesWhatItReads()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("found.keys");
        const QList<QByteArray> keys = keysOf({"A0A1A2A3A4A5", "00000FFE2488", "FFFFFFFFFFFF"});
        QVERIFY(WriteKeyFile(path, keys).ok());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The written form is fixed: upper case, leading zeros kept, the order of the list, and a
        // line end after the last key too.
        QCOMPARE(file.readAll(), QByteArray("A0A1A2A3A4A5\n00000FFE2488\nFFFFFFFFFFFF\n"));
        const KeyFileLoad load = ReadKeyFile(path);
        QVERIFY(load.ok());
        QCOMPARE(load.value(), keys);
    }

    void missingFileNamesItself()
    {
        const KeyFileLoad load = ReadKeyFile("/nonexistent/keys.dic");
        QVERIFY(!load.ok());
        QVERIFY(load.message().startsWith("/nonexistent/keys.dic: cannot be read: "));
    }

    void unreadableFilesAreRefused()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const KeyFileLoad folder = ReadKeyFile(dir.path());
        QVERIFY(!folder.ok());
        // Just the start is compared, because the reason given for a folder is not fixed here.
        QVERIFY(folder.message().startsWith(dir.path() + ": "));
        const QString huge = dir.filePath("huge.dic");
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 8 * 1024 * 1024 is the 8388608 of the message, well over the limit of 1048576.
        QVERIFY(file.resize(8 * 1024 * 1024));
        file.close();
        const KeyFileLoad refused = ReadKeyFile(huge);
        QVERIFY(!refused.ok());
        QCOMPARE(refused.message(), huge + ": 8388608 bytes, more than a key file may hold (at most 1048576)");
    }

    void specialFilesAreRefused_data() { AddSpecialFileRows(); }
    void specialFilesAreRefused()
    {
        ExpectSpecialFileRefused(
            [](const QString &path) {
                const KeyFileLoad load = ReadKeyFile(path);
                return load.ok() ? QString() : load.message();
            },
            [](const QString &path) { return WriteKeyFile(path, keysOf({"FFFFFFFFFFFF"})).message(); });
    }

    void unwritableFileSaysWhy()
    {
        const QString error = WriteKeyFile("/nonexistent/found.keys", keysOf({"FFFFFFFFFFFF"})).message();
        QVERIFY(error.startsWith("/nonexistent/found.keys: cannot be written: "));
    }

    void defaultKeys()
    {
        const QList<QByteArray> keys = DefaultKeys();
        // The bounds leave room to add or drop keys without changing this test, while the first
        // key and the seven listed below are fixed.
        QVERIFY(keys.size() >= 12 && keys.size() <= 30);
        QCOMPARE(keys.first(), QByteArray::fromHex("FFFFFFFFFFFF"));
        for (const QByteArray &key : keys)
            QCOMPARE(key.size(), 6);
        // A set drops duplicates, so equal sizes mean that no key is listed twice.
        QCOMPARE(QSet<QByteArray>(keys.begin(), keys.end()).size(), keys.size());
        for (const QByteArray &expected : keysOf({"A0A1A2A3A4A5", "D3F7D3F7D3F7", "000000000000", "B0B1B2B3B4B5",
                                                  "4D3A99C351DD", "1A982C7E459A", "AABBCCDDEEFF"}))
            QVERIFY2(keys.contains(expected), expected.toHex().constData());
    }
};

// Runs without an application object, which none of these tests may need.
QTEST_APPLESS_MAIN(KeyFilesTest)
#include "tst_key_files.moc"
