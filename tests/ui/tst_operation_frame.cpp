#include "tests/ui/AnsweringReader.h"
#include "tests/ui/BoxAnswer.h"
#include "tests/ui/FakeTone.h"
#include "tests/ui/FormDriver.h"
#include "tests/ui/GuardedTestMain.h"
#include "ui/TfrmMain.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <atomic>
#include <stdexcept>

using kavrel::app::GuardedApplication;
using kavrel::ui::TfrmMain;

namespace {

const QStringList CommandButtons
    = {"btnLink", "btnExit", "btnPageRead", "btnMultiSector", "btnCard", "btnRead", "btnWrite", "btnKey"};
const QByteArray BlockData = "00112233445566778899AABBCCDDEEFF";

QStringList lines(const QListWidget *list)
{
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown.append(list->item(i)->text());
    return shown;
}

// The pointer over the window: the override cursor while one is set.
Qt::CursorShape pointer()
{
    const QCursor *override = QGuiApplication::overrideCursor();
    return override ? override->shape() : Qt::ArrowCursor;
}

// Records each command button's change of state, the pointer at that moment,
// and whether the tone had sounded by then.
class ButtonWatch : public QObject {
public:
    ButtonWatch(const TfrmMain &form, const std::atomic<bool> &toneSounded)
        : toneSounded_(toneSounded)
    {
        for (const QString &name : CommandButtons)
            form.findChild<QPushButton *>(name)->installEventFilter(this);
    }

    QStringList order;
    QList<Qt::CursorShape> pointers;
    QList<bool> afterTheTone;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            order.append(watched->objectName());
            pointers.append(pointer());
            afterTheTone.append(toneSounded_.load());
        }
        return false;
    }

private:
    const std::atomic<bool> &toneSounded_;
};

} // namespace

// The frame every operation shares, seen from the window while the
// operation runs on the reader's thread: the busy state, the status list, the
// result field, one tone, and the busy state left.
class TestOperationFrame : public QObject {
    Q_OBJECT

    FakeTone tone;
    std::atomic<bool> toneSounded{false};
    std::unique_ptr<AnsweringReader> reader;
    std::unique_ptr<TfrmMain> form;
    QListWidget *list = nullptr;
    QLineEdit *edRead = nullptr;

    bool allCommandButtonsEnabled(bool enabled) const
    {
        for (const QString &name : CommandButtons)
            if (form->findChild<QPushButton *>(name)->isEnabled() != enabled)
                return false;
        return true;
    }

    // A successful link on the port, then a clean slate for the test.
    void linkOn(int portNo)
    {
        form->findChild<QComboBox *>("cmbPort")->setCurrentIndex(portNo - 1);
        QVERIFY(ClickAndWait(*form, "btnLink"));
        QCOMPARE(form->controller().openPortNo(), portNo);
        tone.calls.clear();
        toneSounded = false;
    }

private slots:
    void init()
    {
        QSettings("TIRAX", "KAVRELConfig").clear();
        tone = FakeTone();
        toneSounded = false;
        tone.onBeep = [this] { toneSounded = true; };
        reader = std::make_unique<AnsweringReader>();
        form = std::make_unique<TfrmMain>(tone, reader->access());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        list = form->findChild<QListWidget *>("lstState");
        edRead = form->findChild<QLineEdit *>("edRead");
        QVERIFY(list && edRead);
    }

    void cleanup()
    {
        form.reset();
        reader.reset();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    // The hourglass shows before the buttons turn grey; the arrow comes back
    // only after they are enabled again, and only after the tone.
    void busyStateAroundTheTone()
    {
        linkOn(1);
        ButtonWatch watch(*form, toneSounded);
        QVERIFY(ClickAndWait(*form, "btnCard"));
        QCOMPARE(watch.order, CommandButtons + CommandButtons);
        QCOMPARE(watch.pointers, QList<Qt::CursorShape>(16, Qt::WaitCursor));
        QCOMPARE(watch.afterTheTone, QList<bool>(8, false) + QList<bool>(8, true));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The held port is opened afresh once its device is gone; when that
    // fails, the line names the port and nothing is sent.
    void portThatDoesNotOpenGivesOneLineAndTheLowTone_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("line");
        QTest::newRow("port 3") << 3 << "Open COM Port [ 3 ] Error!";
        QTest::newRow("port 12") << 12 << "Open COM Port [ 12 ] Error!";
    }
    void portThatDoesNotOpenGivesOneLineAndTheLowTone()
    {
        QFETCH(int, port);
        QFETCH(QString, line);
        linkOn(port);
        reader->breakPorts();
        reader->refuseOpens(true);
        edRead->setText("old data");
        const qsizetype requestsBefore = reader->requests().size();

        QVERIFY(ClickAndWait(*form, "btnRead"));

        QCOMPARE(lines(list), QStringList{line});
        QCOMPARE(edRead->text(), QString());
        QCOMPARE(tone.calls, (QList<FakeTone::Call>{{300, 300}}));
        QCOMPARE(reader->requests().size(), requestsBefore);
        QVERIFY(allCommandButtonsEnabled(true));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // While the reader takes its time the window shows the busy state, and a
    // click on a grey button starts nothing.
    void workRunsInTheBusyStateOnTheOpenPort()
    {
        linkOn(3);
        list->addItem("line of the last operation");
        edRead->setText("old data");
        reader->answerWith([](const QByteArray &) { return "H00" + BlockData; });
        reader->holdReplies(true);
        QSignalSpy ended(form.get(), &TfrmMain::operationEnded);
        QTest::mouseClick(form->findChild<QPushButton *>("btnRead"), Qt::LeftButton);
        QTRY_VERIFY(reader->requests().constLast().startsWith("H60"));

        QCOMPARE(form->controller().openPortNo(), 3);
        QVERIFY(allCommandButtonsEnabled(false));
        QCOMPARE(pointer(), Qt::WaitCursor);
        QCOMPARE(list->count(), 0);
        QCOMPARE(edRead->text(), QString());
        QTest::mouseClick(form->findChild<QPushButton *>("btnRead"), Qt::LeftButton);
        QTest::mouseClick(form->findChild<QPushButton *>("btnCard"), Qt::LeftButton);

        reader->holdReplies(false);
        QVERIFY(WaitForEnds(ended));
        QTest::qWait(100);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(tone.calls.size(), 1);
        QCOMPARE(lines(list), QStringList{"Read Block Data = [ " + BlockData + " ] ..... OK"});
        QCOMPARE(edRead->text(), QString::fromLatin1(BlockData));
    }

    void outcomeChoosesTheOneTone_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("frequency");
        QTest::newRow("success") << "H00" + BlockData << QStringList{"Read Block Data = [ " + BlockData + " ] ..... OK"}
                                 << 1000;
        QTest::newRow("failure") << QByteArray() << QStringList{"Error!"} << 300;
    }
    void outcomeChoosesTheOneTone()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, shown);
        QFETCH(int, frequency);
        linkOn(1);
        reader->answerWith([answer](const QByteArray &) { return answer; });
        QVERIFY(ClickAndWait(*form, "btnRead"));
        QCOMPARE(lines(list), shown);
        QCOMPARE(tone.calls, (QList<FakeTone::Call>{{frequency, 300}}));
        QVERIFY(allCommandButtonsEnabled(true));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The window keeps answering while the reader takes its time: a timer on
    // the window's thread fires on schedule throughout, and the lines at the
    // end are the operation's own.
    void theWindowKeepsAnsweringWhileTheReaderWaits()
    {
        linkOn(1);
        reader->answerWith([](const QByteArray &) { return QByteArray("G00A1B2C3D4"); });
        // Slow but valid: the reply's bytes come within the time-out.
        reader->delayReplies(250);
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longestGap = 0;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
        });
        QSignalSpy ended(form.get(), &TfrmMain::operationEnded);
        QTest::mouseClick(form->findChild<QPushButton *>("btnCard"), Qt::LeftButton);
        clock.start();
        ticks.start(10);
        QVERIFY(WaitForEnds(ended));
        ticks.stop();
        QVERIFY2(clock.elapsed() >= 250, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(longestGap < 60, qPrintable(QString::number(longestGap)));
        QCOMPARE(lines(list), QStringList{"Read ID Data = [ A1B2C3D4 ] ..... OK"});
        QCOMPARE(form->findChild<QLineEdit *>("edID")->text(), QString("A1B2C3D4"));
    }

    // Read card ID shows positions 5-12 as the reader sent them, letter case
    // and all, hexadecimal or not.
    void theCardIdIsShownAsSent_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("lower case") << QByteArray("a1b2c3d4");
        QTest::newRow("not hexadecimal") << QByteArray("zz/..!??");
    }
    void theCardIdIsShownAsSent()
    {
        QFETCH(QByteArray, id);
        linkOn(1);
        reader->answerWith([id](const QByteArray &) { return "G00" + id; });
        QSignalSpy ended(form.get(), &TfrmMain::operationEnded);
        QTest::mouseClick(form->findChild<QPushButton *>("btnCard"), Qt::LeftButton);
        QVERIFY(WaitForEnds(ended));
        QCOMPARE(lines(list), QStringList{"Read ID Data = [ " + QString::fromLatin1(id) + " ] ..... OK"});
        QCOMPARE(form->findChild<QLineEdit *>("edID")->text(), QString::fromLatin1(id));
    }

    // A close while an operation waits ends a read at once and lets a write
    // have its reply judged first; then the window closes, without a tone,
    // and the port is closed.
    void closingDuringAnOperation_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("waitsForTheReply");
        QTest::newRow("read") << "btnRead" << false;
        QTest::newRow("write") << "btnWrite" << true;
    }
    void closingDuringAnOperation()
    {
        QFETCH(QString, button);
        QFETCH(bool, waitsForTheReply);
        linkOn(2);
        form->findChild<QLineEdit *>("edWrite")->setText(QString::fromLatin1(BlockData));
        reader->answerWith(
            [](const QByteArray &body) { return body.startsWith("I60") ? "I00" + BlockData : "H00" + BlockData; });
        // Slow but valid, so the write's reply is still judged.
        reader->delayReplies(280);
        QTest::mouseClick(form->findChild<QPushButton *>(qPrintable(button)), Qt::LeftButton);
        QTRY_VERIFY(reader->requests().size() > 2);

        QElapsedTimer closing;
        closing.start();
        form->close();
        QTRY_VERIFY(!form->isVisible());
        // A read gives up at once; a write waits for its reply.
        QVERIFY2((closing.elapsed() >= 200) == waitsForTheReply, qPrintable(QString::number(closing.elapsed())));
        QCOMPARE(form->controller().openPortNo(), 0);
        QVERIFY(tone.calls.isEmpty());
    }

    // An exception inside the operation is shown in the error box and the
    // busy state is left, without a tone.
    void exceptionFromTheWorkLeavesTheBusyState()
    {
        linkOn(1);
        reader->answerWith([](const QByteArray &) -> QByteArray { throw std::runtime_error("lost"); });
        BoxAnswer box;
        QVERIFY(ClickAndWait(*form, "btnCard"));
        QVERIFY(box.seen.shown);
        QCOMPARE(box.seen.text, QString("lost"));
        QVERIFY(allCommandButtonsEnabled(true));
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(tone.calls.isEmpty());
    }

    // Every card operation runs the frame on the port of the last link, and
    // tries to open it again when its device is gone.
    void cardButtonsRunTheFrameOnTheHeldPort_data()
    {
        QTest::addColumn<QString>("button");
        for (const char *button : {"btnCard", "btnRead", "btnWrite", "btnKey", "btnPageRead", "btnMultiSector"})
            QTest::newRow(button) << QString(button);
    }
    void cardButtonsRunTheFrameOnTheHeldPort()
    {
        QFETCH(QString, button);
        QSettings("TIRAX", "KAVRELConfig").setValue("TrailerTail", "FF078069FFFFFFFFFFFF");
        form = std::make_unique<TfrmMain>(tone, reader->access());
        form->show();
        list = form->findChild<QListWidget *>("lstState");
        form->findChild<QLineEdit *>("edWrite")->setText(QString::fromLatin1(BlockData));
        linkOn(3);
        // The list now shows another port; the operations keep the linked one.
        form->findChild<QComboBox *>("cmbPort")->setCurrentIndex(4);
        reader->breakPorts();
        reader->refuseOpens(true);
        list->addItem("line of the last operation");

        QVERIFY(ClickAndWait(*form, qPrintable(button)));

        QCOMPARE(lines(list), QStringList{"Open COM Port [ 3 ] Error!"});
        QCOMPARE(tone.calls, (QList<FakeTone::Call>{{300, 300}}));
        QVERIFY(allCommandButtonsEnabled(true));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The card ID and block read through one reader are cleared once another
    // port is linked; linking the same port again keeps them.
    void linkingAnotherPortClearsTheLastReadersFields()
    {
        reader->answerWith([](const QByteArray &body) {
            return body.startsWith("G") ? QByteArray("G00A1B2C3D4") : "H00" + BlockData;
        });
        linkOn(1);
        QVERIFY(ClickAndWait(*form, "btnCard"));
        QVERIFY(ClickAndWait(*form, "btnRead"));
        auto *edID = form->findChild<QLineEdit *>("edID");
        QCOMPARE(edID->text(), QString("A1B2C3D4"));
        linkOn(1);
        QCOMPARE(edID->text(), QString("A1B2C3D4"));
        QCOMPARE(edRead->text(), QString::fromLatin1(BlockData));
        linkOn(2);
        QCOMPARE(edID->text(), QString());
        QCOMPARE(edRead->text(), QString());
    }

    // A failed link leaves only Link device and Exit enabled, whatever the
    // card buttons were before.
    void aFailedLinkDisablesTheCardButtons()
    {
        linkOn(1);
        QVERIFY(allCommandButtonsEnabled(true));
        reader->breakPorts();
        reader->refuseOpens(true);
        QVERIFY(ClickAndWait(*form, "btnLink"));
        for (const QString &name : CommandButtons)
            QCOMPARE(form->findChild<QPushButton *>(name)->isEnabled(), name == "btnLink" || name == "btnExit");
        QCOMPARE(lines(list), QStringList{"Error!"});
    }
};

KAVREL_GUARDED_TEST_MAIN(TestOperationFrame)
#include "tst_operation_frame.moc"
