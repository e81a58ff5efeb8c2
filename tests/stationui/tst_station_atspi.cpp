#include "tests/support/AccessibleSession.h"

#include <QTest>

// The verdicts as a screen reader reads them over AT-SPI: four emulated
// readers tested at once, three units pass and one fails its write step.
class TestStationAtspi : public QObject {
    Q_OBJECT

private slots:
    void verdictsReadOverAtspi()
    {
        AccessibleSession session;
        QVERIFY2(session.error().isEmpty(), qPrintable(session.error()));
        QVERIFY(session.start(QStringLiteral(KAVREL_EMULATED_WINDOW)));
        const QStringList expected{
            "Reader 1, /dev/ttyUSB0: PASS",
            "Reader 2, /dev/ttyUSB1: PASS",
            "Reader 3, /dev/ttyUSB2: FAIL, write 1:0 (block 4): the write was confirmed, yet the block read back "
            "with its old bytes; put back (limit 1:0 (block 4) written and put back)",
            "Reader 4, /dev/ttyUSB3: PASS",
        };
        const QStringList names = session.awaitNames(expected);
        for (const QString &name : expected)
            QVERIFY2(names.contains(name), qPrintable(name + " not among: " + names.join(" | ")));
        QCOMPARE(names.filter(QRegularExpression(": PASS$")).size(), 3);
        QCOMPARE(names.filter(QRegularExpression(": FAIL, ")).size(), 1);
        QVERIFY(names.contains("Failing steps"));
    }
};

QTEST_GUILESS_MAIN(TestStationAtspi)
#include "tst_station_atspi.moc"
