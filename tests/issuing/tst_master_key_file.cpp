#include <sys/stat.h>

#include "issuing/MasterKeyFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using kavrel::issuing::LoadMasterKeyFile;
using kavrel::result::FailureKind;

namespace {

const QByteArray Digits = "00112233445566778899AABBCCDDEEFF";

} // namespace

// The master key file: read only when its owner alone may read it, named by
// its id, and never quoted in a refusal.
class MasterKeyFileTest : public QObject {
    Q_OBJECT

private slots:
    void takesAKeyOnlyItsOwnerMayRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("site.key");
        write(path, Digits + '\n', 0600);
        const auto loaded = LoadMasterKeyFile(path);
        QVERIFY2(loaded.ok(), qPrintable(loaded.message()));
        QCOMPARE(loaded.value().key.hex(), Digits);
        QCOMPARE(
            loaded.value().id,
            QString::fromLatin1(
                QCryptographicHash::hash(QByteArray::fromHex(Digits), QCryptographicHash::Sha256).toHex().left(8)));
    }

    void refusesWithoutQuotingTheKey_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("why");
        QTest::newRow("group may read") << Digits << 0640 << "others than its owner may read or change it (mode 0640)";
        QTest::newRow("anyone may read") << Digits << 0604 << "chmod 600";
        QTest::newRow("a digit short") << Digits.left(31) << 0600 << "31 hexadecimal digits; a master key is 32";
        QTest::newRow("a comment after it") << Digits + " # site" << 0600 << "character 33 is not a hexadecimal digit";
        QTest::newRow("a key with a letter not hexadecimal")
            << QByteArray(Digits).replace(5, 1, "G") << 0600 << "character 6 is not a hexadecimal digit";
    }
    void refusesWithoutQuotingTheKey()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, mode);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString path = dir.filePath("site.key");
        write(path, contents, mode);
        const auto loaded = LoadMasterKeyFile(path);
        QVERIFY(!loaded.ok());
        QCOMPARE(loaded.kind(), FailureKind::Input);
        QVERIFY2(loaded.message().contains(why), qPrintable(loaded.message()));
        QVERIFY2(loaded.message().contains(path), qPrintable(loaded.message()));
        QVERIFY2(!loaded.message().contains(QLatin1String("4455667788")), qPrintable(loaded.message()));
    }

    void aMissingFileIsAFileFailure()
    {
        QTemporaryDir dir;
        const auto loaded = LoadMasterKeyFile(dir.filePath("none.key"));
        QCOMPARE(loaded.kind(), FailureKind::File);
        QVERIFY2(loaded.message().contains(QLatin1String("No such file")), qPrintable(loaded.message()));
    }

private:
    static void write(const QString &path, const QByteArray &contents, int mode)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    }
};

QTEST_APPLESS_MAIN(MasterKeyFileTest)
#include "tst_master_key_file.moc"
