#include "ui/operations/Addressing.h"

#include <QTest>

using kavrel::operations::BlockListItems;
using kavrel::operations::ListNumber;

class AddressingTest : public QObject {
    Q_OBJECT

private slots:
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
