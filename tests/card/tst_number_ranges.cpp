#include "card/NumberRanges.h"

#include <QTest>

using kavrel::card::NamedRange;
using kavrel::card::NamedRanges;

// Block and sector numbers in messages: ranges, after the word that fits how
// many numbers they are.
class NumberRangesTest : public QObject {
    Q_OBJECT

private slots:
    void namedRanges_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << QList<int>{20} << "block 20";
        QTest::newRow("a run of two") << QList<int>{20, 21} << "blocks 20-21";
        QTest::newRow("runs and a single one") << QList<int>{1, 2, 4, 5, 6, 9} << "blocks 1-2, 4-6, 9";
        QTest::newRow("two apart") << QList<int>{0, 255} << "blocks 0, 255";
    }
    void namedRanges()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(QString, text);
        QCOMPARE(NamedRanges(QStringLiteral("block"), QStringLiteral("blocks"), numbers), text);
    }

    void namedRange_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("text");
        QTest::newRow("one sector") << 39 << 39 << "sector 39";
        QTest::newRow("a run") << 5 << 39 << "sectors 5-39";
    }
    void namedRange()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, text);
        QCOMPARE(NamedRange(QStringLiteral("sector"), QStringLiteral("sectors"), first, last), text);
    }
};

QTEST_GUILESS_MAIN(NumberRangesTest)
#include "tst_number_ranges.moc"
