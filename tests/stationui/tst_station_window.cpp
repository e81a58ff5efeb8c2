#include "config/StationSettings.h"
#include "stationapp/StationCommandLine.h"
#include "stationui/StationWindow.h"
#include "stationui/tiles/TileTexts.h"
#include "tests/stationui/ScriptedJob.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

using kavrel::config::LoadStationSettings;
using kavrel::link::Cancellation;
using kavrel::records::StoreUrl;
using kavrel::selftest::StepName;
using kavrel::stationapp::ReadStationCommandLine;
using kavrel::stationui::StationOptions;
using kavrel::stationui::StationReader;
using kavrel::stationui::StationWindow;
using kavrel::stationui::TileEvents;

namespace {

StationOptions optionsFor(int readers, bool scan = false)
{
    StationOptions options;
    for (int i = 0; i < readers; ++i) {
        const QString device = QStringLiteral("/dev/ttyUSB%1").arg(i);
        options.readers.append(StationReader{device, device});
    }
    options.scan = scan;
    options.station = "bench-3";
    options.records = StoreUrl{};
    return options;
}

// Every unit passes, but the third reader's, which fails its write step.
Script fourUnits(int n)
{
    return [n](const Cancellation &, TileEvents &events, JobWatch &) {
        TestUnit(events, QStringLiteral("M100000%1").arg(n + 1),
                 n == 2 ? FailedAt(StepName::Write, "pattern read back 15/16 bytes", "16/16") : Passed());
    };
}

Script holding(int)
{
    return [](const Cancellation &, TileEvents &events, JobWatch &) { events.waiting(); };
}

// The first reader's port is gone with a cause longer than any tile is wide.
Script firstGoneAtLength(int n)
{
    return [n](const Cancellation &, TileEvents &events, JobWatch &) {
        if (n == 0)
            events.readerGone("Cannot open /dev/serial/by-id/usb-Some_Maker_Serial_Adapter_" + QString(120, 'X')
                              + "-if00-port0: no such device; plug in the reader's adapter");
        else
            events.waiting();
    };
}

QString accessibleName(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

QList<QWidget *> tilesOf(StationWindow &window)
{
    QList<QWidget *> tiles;
    for (int n = 1; n <= window.tiles().size(); ++n)
        tiles.append(window.findChild<QWidget *>(QStringLiteral("tile%1").arg(n)));
    return tiles;
}

} // namespace

// The station window with scripted jobs on its tiles, offscreen.
class TestStationWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings("TIRAX", "KAVRELConfig").clear(); }

    void gridFitsTheWindow_data()
    {
        QTest::addColumn<int>("readers");
        QTest::addColumn<bool>("longCause");
        QTest::newRow("1") << 1 << false;
        QTest::newRow("4") << 4 << false;
        QTest::newRow("8") << 8 << false;
        QTest::newRow("2, a cause longer than the tile") << 2 << true;
    }

    // A text, however long, wraps within its tile: the tiles and the yield
    // stay inside the window.
    void gridFitsTheWindow()
    {
        QFETCH(int, readers);
        QFETCH(bool, longCause);
        ScriptedTiles scripted{longCause ? firstGoneAtLength : holding, {}, {}};
        StationWindow window(optionsFor(readers), scripted.factory());
        window.resize(1200, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (longCause) {
            window.startAll();
            QTRY_VERIFY(window.findChild<QWidget *>("tile1")
                            ->findChild<QLabel *>("activity")
                            ->text()
                            .contains("no such device"));
            QTest::qWait(50);
        }
        QCOMPARE(window.size(), QSize(1200, 700));
        const QWidget *yield = window.findChild<QWidget *>("yield");
        QVERIFY(window.rect().contains(QRect(yield->mapTo(&window, QPoint(0, 0)), yield->size())));
        const QWidget *grid = window.findChild<QWidget *>("tiles");
        const QList<QWidget *> tiles = tilesOf(window);
        QCOMPARE(tiles.size(), readers);
        for (int i = 0; i < tiles.size(); ++i) {
            QVERIFY(tiles[i] && tiles[i]->isVisible());
            QVERIFY(grid->rect().contains(tiles[i]->geometry()));
            for (int j = 0; j < i; ++j)
                QVERIFY(!tiles[i]->geometry().intersects(tiles[j]->geometry()));
        }
    }

    // Four units at once, one failing: three PASS and one FAIL, in words,
    // an icon and the accessible names a screen reader says.
    void verdictsInWordsIconsAndAccessibleNames()
    {
        ScriptedTiles scripted{fourUnits, {}, {}};
        StationWindow window(optionsFor(4), scripted.factory());
        window.show();
        window.startAll();
        const QList<QWidget *> tiles = tilesOf(window);
        for (int n = 0; n < 4; ++n) {
            auto *verdict = tiles[n]->findChild<QLabel *>("verdict");
            QTRY_COMPARE(verdict->text(), n == 2 ? "FAIL" : "PASS");
            QVERIFY(!tiles[n]->findChild<QLabel *>("verdictIcon")->pixmap().isNull());
            QCOMPARE(accessibleName(tiles[n]), QStringLiteral("Reader %1, /dev/ttyUSB%2").arg(n + 1).arg(n));
        }
        QCOMPARE(accessibleName(tiles[2]->findChild<QLabel *>("verdict")),
                 "Reader 3, /dev/ttyUSB2: FAIL, write pattern read back 15 of 16 bytes (limit 16 of 16)");
        QCOMPARE(accessibleName(tiles[0]->findChild<QLabel *>("verdict")), "Reader 1, /dev/ttyUSB0: PASS");
        QCOMPARE(tiles[2]->findChild<QLabel *>("detail")->text(), "write pattern read back 15/16 bytes (limit 16/16)");
        QCOMPARE(accessibleName(window.findChild<QWidget *>("pareto")), "Failing steps");
        QCOMPARE(accessibleName(window.findChild<QWidget *>("firstPassYield")), "First-pass yield");
    }

    void stopAllAndCloseEndEveryJobAtOnce_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Stop all") << "Stop all";
        QTest::newRow("Shift+F5") << "Shift+F5";
        QTest::newRow("closing the window") << "close";
    }

    void stopAllAndCloseEndEveryJobAtOnce()
    {
        QFETCH(QString, way);
        ScriptedTiles scripted{holding, {}, {}};
        StationWindow window(optionsFor(8), scripted.factory());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.startAll();
        for (const auto &watch : scripted.watches)
            QTRY_VERIFY(watch->running);

        const qint64 stoppedAt = NowNs();
        if (way == "Stop all")
            QTest::mouseClick(window.findChild<QPushButton *>("stopAll"), Qt::LeftButton);
        else if (way == "Shift+F5")
            QTest::keyClick(&window, Qt::Key_F5, Qt::ShiftModifier);
        else
            window.close();
        for (const auto &watch : scripted.watches) {
            QTRY_VERIFY(watch->cancelSeenNs != 0);
            const double ms = (watch->cancelSeenNs - stoppedAt) / 1e6;
            QVERIFY2(ms < 100, qPrintable(QStringLiteral("a job saw its cancellation after %1 ms").arg(ms)));
        }
        for (const auto *tile : window.tiles())
            QTRY_VERIFY(!tile->running());
    }

    // Tab reaches start and stop all, the set-up, each tile's label field and
    // its own start and stop in the grid's order, then the yield's controls;
    // Ctrl+n goes to tile n, and Space on a tile's button stops that tile alone.
    void keyboardReachesEveryControl()
    {
        ScriptedTiles scripted{holding, {}, {}};
        StationWindow window(optionsFor(4, true), scripted.factory());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *startAll = window.findChild<QPushButton *>("startAll");
        startAll->setFocus();
        // A date field takes Tab from one of its parts to the next before it lets the focus go.
        QStringList reached;
        for (int i = 0; i < 80; ++i) {
            QWidget *focus = QApplication::focusWidget();
            QString name = focus->objectName();
            if (QWidget *tile = focus->parentWidget(); tile && tile->objectName().startsWith("tile"))
                name = tile->objectName() + "/" + name;
            if (!reached.isEmpty() && reached.constLast() == name) {
                QTest::keyClick(focus, Qt::Key_Tab);
                continue;
            }
            if (reached.contains(name))
                break;
            reached.append(name);
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QStringList expected{"startAll", "stopAll", "setUp"};
        for (int n = 1; n <= 4; ++n)
            expected << QStringLiteral("tile%1/label").arg(n) << QStringLiteral("tile%1/startStop").arg(n);
        expected << "since"
                 << "untilChosen"
                 << "refresh"
                 << "pareto";
        QCOMPARE(reached.join(' '), expected.join(' '));

        QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), tilesOf(window)[2]->findChild<QLineEdit *>("label"));
        QTest::keyClick(&window, Qt::Key_F5);
        for (const auto *tile : window.tiles())
            QVERIFY(tile->running());
        auto *second = tilesOf(window)[1]->findChild<QPushButton *>("startStop");
        second->setFocus();
        QTest::keyClick(second, Qt::Key_Space);
        QTRY_VERIFY(!window.tiles()[1]->running());
        QVERIFY(window.tiles()[0]->running());
        QCOMPARE(second->text(), "Start");
        QTest::keyClick(second, Qt::Key_Space);
        QTRY_VERIFY(window.tiles()[1]->running());

        // The scanner types the serial number and Enter into the tile's field.
        auto *label = tilesOf(window)[0]->findChild<QLineEdit *>("label");
        QTest::keyClicks(label, "M1000001");
        QTest::keyClick(label, Qt::Key_Return);
        QCOMPARE(window.tiles()[0]->state().label, "M1000001");
        QVERIFY(label->text().isEmpty());
    }

    // The set-up dialog writes the readers to the settings file, the window
    // takes them at once, and the next start without --reader reads them.
    void setUpWritesTheSettingsForTheNextStart()
    {
        ScriptedTiles scripted{holding, {}, {}};
        StationWindow window(optionsFor(1), scripted.factory());
        window.show();
        QString problem;
        QTimer::singleShot(0, [&problem] {
            QWidget *dialog = QApplication::activeModalWidget();
            dialog->findChild<QLineEdit *>("reader1")->setText("/dev/ttyUSB4");
            dialog->findChild<QLineEdit *>("reader2")->setText("21");
            auto *ok = dialog->findChild<QDialogButtonBox *>("buttons")->button(QDialogButtonBox::Ok);
            QTest::mouseClick(ok, Qt::LeftButton);
            problem = dialog->findChild<QLabel *>("problem")->text();
            dialog->findChild<QLineEdit *>("reader2")->setText("rfc2217://fixture-2:4001");
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        QTest::mouseClick(window.findChild<QPushButton *>("setUp"), Qt::LeftButton);
        QVERIFY2(problem.startsWith("reader 2: COM 21 is out of range"), qPrintable(problem));
        QCOMPARE(window.tiles().size(), 2);
        QCOMPARE(window.tiles()[1]->state().name, "rfc2217://fixture-2:4001");
        QCOMPARE(LoadStationSettings().readers, QStringList({"/dev/ttyUSB4", "rfc2217://fixture-2:4001"}));

        const auto next = ReadStationCommandLine({"kavrel-m1-station", "--records", "none"});
        QCOMPARE(next.options.readers.size(), 2);
        QCOMPARE(next.options.readers[0].device, "/dev/ttyUSB4");
        QCOMPARE(next.options.readers[1].device, "rfc2217://fixture-2:4001");
    }
};

QTEST_MAIN(TestStationWindow)
#include "tst_station_window.moc"
