#include "result/PrintableText.h"

#include <QTest>

using kavrel::result::FirstUnprintable;
using kavrel::result::PrintableBytes;
using kavrel::result::PrintableText;

// Outside text as a terminal gets it: what would steer the terminal or hide
// text (control characters, escape sequences, direction marks) is escaped,
// every script's letters are shown as they are.
class PrintableTextTest : public QObject {
    Q_OBJECT

private slots:
    void text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("first"); // FirstUnprintable
        QTest::newRow("plain") << QStringLiteral("station-A 3") << QStringLiteral("station-A 3") << -1;
        QTest::newRow("letters of other scripts")
            << QStringLiteral("José Straße 駅 😀") << QStringLiteral("José Straße 駅 😀") << -1;
        QTest::newRow("line ends") << QStringLiteral("a\r\nb") << QStringLiteral("a\\x0D\\x0Ab") << 1;
        QTest::newRow("escape sequence") << QStringLiteral("\x1B[31mred") << QStringLiteral("\\x1B[31mred") << 0;
        QTest::newRow("bell, tab and DEL") << QStringLiteral("a\x07\t\x7F") << QStringLiteral("a\\x07\\x09\\x7F") << 1;
        QTest::newRow("C1 control: the one-byte CSI") << QString(QChar(0x9B)) + "2J" << QStringLiteral("\\x9B2J") << 0;
        QTest::newRow("right-to-left override")
            << QString("txt") + QChar(0x202E) + "exe" << QStringLiteral("txt\\u{202E}exe") << 3;
        QTest::newRow("line separator") << QString("a") + QChar(0x2028) << QStringLiteral("a\\u{2028}") << 1;
        QTest::newRow("counted in characters, not UTF-16 units")
            << QStringLiteral("😀\x01") << QStringLiteral("😀\\x01") << 1;
        QTest::newRow("empty") << QString() << QString() << -1;
    }
    void text()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(int, first);
        QCOMPARE(PrintableText(text), shown);
        QCOMPARE(FirstUnprintable(text), qsizetype(first));
    }

    void bytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a reply's text") << QByteArray("G001A2B3C4D") << QStringLiteral("G001A2B3C4D");
        QTest::newRow("control bytes") << QByteArray("\x02G\x1B[2J\r") << QStringLiteral("\\x02G\\x1B[2J\\x0D");
        QTest::newRow("bytes beyond ASCII") << QByteArray("\xC3\xA9\x9B\xFF") << QStringLiteral("\\xC3\\xA9\\x9B\\xFF");
        QTest::newRow("a zero byte") << QByteArray("A\0B", 3) << QStringLiteral("A\\x00B");
    }
    void bytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(PrintableBytes(bytes), shown);
    }
};

QTEST_GUILESS_MAIN(PrintableTextTest)
#include "tst_printable_text.moc"
