#include "WriteGuards.h"

#include <QTest>

// The refusals made before anything is sent: the same as the window's.
class WriteGuardsTest : public QObject {
    Q_OBJECT

private slots:
    void keys_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("refused");
        QTest::newRow("12 digits") << QByteArray("A0A1A2A3A4A5") << false;
        QTest::newRow("lower case") << QByteArray("a0a1a2a3a4a5") << false;
        QTest::newRow("11 digits") << QByteArray("A0A1A2A3A4A") << true;
        QTest::newRow("13 digits") << QByteArray("A0A1A2A3A4A50") << true;
        QTest::newRow("not hexadecimal") << QByteArray("A0A1A2A3A4G5") << true;
        QTest::newRow("empty") << QByteArray() << true;
    }
    void keys()
    {
        QFETCH(QByteArray, key);
        QFETCH(bool, refused);
        QCOMPARE(KeyRefusal(key).has_value(), refused);
    }

    void blockData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("trailer");
        QTest::addColumn<bool>("refused");
        QTest::newRow("data block") << QByteArray("00112233445566778899AABBCCDDEEFF") << false << false;
        QTest::newRow("31 digits") << QByteArray("00112233445566778899AABBCCDDEEF") << false << true;
        QTest::newRow("not hexadecimal") << QByteArray("00112233445566778899AABBCCDDEEFX") << false << true;
        QTest::newRow("trailer, consistent access bytes") << QByteArray("FFFFFFFFFFFFFF078069FFFFFFFFFFFF") << true
                                                          << false;
        QTest::newRow("trailer, inconsistent access bytes") << QByteArray("FFFFFFFFFFFFAD8522DFCEBBCADDBACE") << true
                                                            << true;
        QTest::newRow("same bytes in a data block") << QByteArray("FFFFFFFFFFFFAD8522DFCEBBCADDBACE") << false
                                                    << false;
    }
    void blockData()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, trailer);
        QFETCH(bool, refused);
        QCOMPARE(BlockDataRefusal(data, trailer).has_value(), refused);
    }

    void trailerTails_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("refused");
        QTest::newRow("transport tail") << QByteArray("FF078069FFFFFFFFFFFF") << false;
        QTest::newRow("the old default tail") << QByteArray("AD8522DFCEBBCADDBACE") << true;
        QTest::newRow("19 digits") << QByteArray("FF078069FFFFFFFFFFF") << true;
    }
    void trailerTails()
    {
        QFETCH(QByteArray, tail);
        QFETCH(bool, refused);
        QCOMPARE(TrailerTailRefusal(tail).has_value(), refused);
    }

    void sectorRuns_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("refused");
        QTest::newRow("1-3") << 1 << 3 << false;
        QTest::newRow("ten sectors") << 0 << 10 << false;
        QTest::newRow("eleven sectors") << 0 << 11 << true;
        QTest::newRow("no sector") << 5 << 0 << true;
        QTest::newRow("ends at 31") << 22 << 10 << false;
        QTest::newRow("runs into 32") << 23 << 10 << true;
        QTest::newRow("starts at 32") << 32 << 1 << true;
    }
    void sectorRuns()
    {
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(bool, refused);
        QCOMPARE(SectorRunRefusal(first, count).has_value(), refused);
    }
};

QTEST_GUILESS_MAIN(WriteGuardsTest)
#include "tst_write_guards.moc"
