#include "config/Settings.h"

#include <QSettings>
#include <QTest>

using kavrel::config::LoadOperatorSettings;
using kavrel::config::OperatorSettings;
using kavrel::config::PortPathSetting;
using kavrel::config::RemovePortPathSetting;
using kavrel::config::SaveScanCommNo;
using kavrel::config::SetPortPathSetting;

namespace {

QSettings rawFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "TIRAX", "KAVRELConfig");
}

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { rawFile().clear(); }

    void fileLivesWhereTheOperatorExpectsIt() { QVERIFY(rawFile().fileName().endsWith("/TIRAX/KAVRELConfig.conf")); }

    // The window takes the number as it is (one outside the list selects
    // none); the tool is told what names no COM port, to say so.
    void scanCommNo_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<QString>("unlisted");
        QTest::newRow("absent") << QVariant() << 1 << "";
        QTest::newRow("7") << QVariant(7) << 7 << "";
        QTest::newRow("20") << QVariant(20) << 20 << "";
        QTest::newRow("0, unchanged") << QVariant(0) << 0 << "0";
        QTest::newRow("21, unchanged") << QVariant(21) << 21 << "21";
        QTest::newRow("negative, unchanged") << QVariant(-4) << -4 << "-4";
        QTest::newRow("a text") << QVariant("COM7") << 1 << "COM7";
        QTest::newRow("a list") << QVariant(QStringList{"3", "4"}) << 1 << "3, 4";
        QTest::newRow("empty") << QVariant("") << 1 << "";
    }
    void scanCommNo()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, loaded);
        QFETCH(QString, unlisted);
        if (stored.isValid())
            rawFile().setValue("ScanCommNo", stored);
        QCOMPARE(LoadOperatorSettings().scanCommNo, loaded);
        QCOMPARE(LoadOperatorSettings().unlistedScanCommNo, unlisted);
    }

    void savedPortIsLoadedAtTheNextStart()
    {
        SaveScanCommNo(4);
        QCOMPARE(rawFile().value("ScanCommNo").toInt(), 4);
        QCOMPARE(LoadOperatorSettings().scanCommNo, 4);
    }

    void keyAndTail_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("key absent") << "DefaultKey" << QVariant() << "FFFFFFFFFFFF";
        QTest::newRow("key set") << "DefaultKey" << QVariant("A0A1A2A3A4A5") << "A0A1A2A3A4A5";
        QTest::newRow("key in lower case") << "DefaultKey" << QVariant("a0a1a2a3a4a5") << "A0A1A2A3A4A5";
        QTest::newRow("key too short") << "DefaultKey" << QVariant("A0A1A2A3A4") << "FFFFFFFFFFFF";
        QTest::newRow("key not hexadecimal") << "DefaultKey" << QVariant("A0A1A2A3A4AZ") << "FFFFFFFFFFFF";
        QTest::newRow("tail absent") << "TrailerTail" << QVariant() << "FF0780AAFFFFFFFFFFFF";
        QTest::newRow("tail set") << "TrailerTail" << QVariant("FF078069FFFFFFFFFFFF") << "FF078069FFFFFFFFFFFF";
        QTest::newRow("tail too long") << "TrailerTail" << QVariant("FF078069FFFFFFFFFFFF0") << "FF0780AAFFFFFFFFFFFF";
        QTest::newRow("tail with a blank")
            << "TrailerTail" << QVariant("FF078069 FFFFFFFFFFF") << "FF0780AAFFFFFFFFFFFF";
    }
    void keyAndTail()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, stored);
        QFETCH(QString, loaded);
        if (stored.isValid())
            rawFile().setValue(name, stored);
        const OperatorSettings settings = LoadOperatorSettings();
        QCOMPARE(name == "DefaultKey" ? settings.defaultKey : settings.trailerTail, loaded);
    }

    void records_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("absent: the default store") << QVariant() << "";
        QTest::newRow("a file") << QVariant("sqlite:/srv/kavrel/records.sqlite") << "sqlite:/srv/kavrel/records.sqlite";
        QTest::newRow("a server, blanks around")
            << QVariant("  postgresql://kavrel@db.example/records?sslmode=verify-full ")
            << "postgresql://kavrel@db.example/records?sslmode=verify-full";
        QTest::newRow("off") << QVariant("none") << "none";
    }
    void records()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, loaded);
        if (stored.isValid())
            rawFile().setValue("Records", stored);
        QCOMPARE(LoadOperatorSettings().records, loaded);
    }

    void portPaths()
    {
        QCOMPARE(PortPathSetting(3), QString());
        QVERIFY(SetPortPathSetting(3, "/dev/ttyUSB0"));
        QCOMPARE(rawFile().value("Ports/COM3").toString(), QString("/dev/ttyUSB0"));
        QCOMPARE(PortPathSetting(3), QString("/dev/ttyUSB0"));
        QCOMPARE(PortPathSetting(4), QString());
        QVERIFY(RemovePortPathSetting(3));
        QCOMPARE(PortPathSetting(3), QString());
    }
};

QTEST_APPLESS_MAIN(SettingsTest)
#include "tst_settings.moc"
