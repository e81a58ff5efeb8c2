#include "Addressing.h"
#include "Fields.h"

#include <QTest>

class AddressingTest : public QObject {
    Q_OBJECT

private slots:
    void blockAddress_data()
    {
        QTest::addColumn<int>("sector");
        QTest::addColumn<int>("block");
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("0, 0") << 0 << 0 << QByteArray("00");
        QTest::newRow("1, 0") << 1 << 0 << QByteArray("04");
        QTest::newRow("1, 3") << 1 << 3 << QByteArray("07");
        QTest::newRow("9, 2") << 9 << 2 << QByteArray("26");
        QTest::newRow("31, 3") << 31 << 3 << QByteArray("7F");
        QTest::newRow("32, 0") << 32 << 0 << QByteArray("80");
        QTest::newRow("35, 7") << 35 << 7 << QByteArray("B7");
        QTest::newRow("39, 15") << 39 << 15 << QByteArray("FF");
    }
    void blockAddress()
    {
        QFETCH(int, sector);
        QFETCH(int, block);
        QFETCH(QByteArray, address);
        QCOMPARE(AddressText(BlockAddress(sector, block)), address);
    }

    void trailerBlock_data()
    {
        QTest::addColumn<int>("sector");
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<int>("lastBlock");
        QTest::newRow("0") << 0 << QByteArray("03") << 3;
        QTest::newRow("1") << 1 << QByteArray("07") << 3;
        QTest::newRow("9") << 9 << QByteArray("27") << 3;
        QTest::newRow("31") << 31 << QByteArray("7F") << 3;
        QTest::newRow("32") << 32 << QByteArray("8F") << 15;
        QTest::newRow("33") << 33 << QByteArray("9F") << 15;
        QTest::newRow("39") << 39 << QByteArray("FF") << 15;
    }
    void trailerBlock()
    {
        QFETCH(int, sector);
        QFETCH(QByteArray, address);
        QFETCH(int, lastBlock);
        QCOMPARE(AddressText(TrailerBlock(sector)), address);
        QVERIFY(IsTrailerBlock(sector, lastBlock));
        QVERIFY(!IsTrailerBlock(sector, lastBlock - 1));
        QVERIFY(!IsTrailerBlock(sector, 0));
    }

    void blockList_data()
    {
        QTest::addColumn<int>("sector");
        QTest::addColumn<QStringList>("items");
        const QStringList four{"00", "01", "02", "03"};
        const QStringList sixteen{"00", "01", "02", "03", "04", "05", "06", "07",
                                  "08", "09", "10", "11", "12", "13", "14", "15"};
        QTest::newRow("0") << 0 << four;
        QTest::newRow("31") << 31 << four;
        QTest::newRow("32") << 32 << sixteen;
        QTest::newRow("39") << 39 << sixteen;
    }
    void blockList()
    {
        QFETCH(int, sector);
        QFETCH(QStringList, items);
        QCOMPARE(BlockListItems(sector), items);
    }

    void listNumbersAreDecimal_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("number");
        QTest::newRow("08") << "08" << 8;
        QTest::newRow("09") << "09" << 9;
        QTest::newRow("10") << "10" << 10;
        QTest::newRow("39") << "39" << 39;
    }
    void listNumbersAreDecimal()
    {
        QFETCH(QString, item);
        QFETCH(int, number);
        QCOMPARE(ListNumber(item), number);
    }
};

QTEST_APPLESS_MAIN(AddressingTest)
#include "tst_addressing.moc"
