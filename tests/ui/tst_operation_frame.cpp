#include "tests/support/KavrelNamespaces.h"
#include "tests/ui/FakeTone.h"
#include "tests/ui/GuardedTestMain.h"
#include "tests/ui/SilentPort.h"
#include "ui/TfrmMain.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>

#include <stdexcept>

namespace {

const QStringList CommandButtons = {"btnLink", "btnExit", "btnPageRead", "btnMultiSector",
                                    "btnCard", "btnRead", "btnWrite",    "btnKey"};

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

// Records each command button's change of state, and the pointer at that moment.
class ButtonWatch : public QObject {
public:
    explicit ButtonWatch(const TfrmMain &form)
    {
        for (const QString &name : CommandButtons)
            form.findChild<QPushButton *>(name)->installEventFilter(this);
    }

    QStringList order;
    QList<Qt::CursorShape> pointers;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            order.append(watched->objectName());
            pointers.append(pointer());
        }
        return false;
    }
};

} // namespace

class TestOperationFrame : public QObject {
    Q_OBJECT

    FakeTone tone;
    SilentDevices devices;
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

private slots:
    void init()
    {
        QSettings("TIRAX", "KAVRELConfig").clear();
        tone = FakeTone();
        devices = SilentDevices{};
        form = std::make_unique<TfrmMain>(tone, devices.access());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        list = form->findChild<QListWidget *>("lstState");
        edRead = form->findChild<QLineEdit *>("edRead");
        QVERIFY(list && edRead);
    }

    void cleanup()
    {
        form.reset();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    void disablingShowsTheHourglassFirst()
    {
        form->SetCommandButtons(true);
        ButtonWatch watch(*form);
        form->SetCommandButtons(false);
        QCOMPARE(watch.order, CommandButtons);
        QCOMPARE(watch.pointers, QList<Qt::CursorShape>(8, Qt::WaitCursor));
        QCOMPARE(pointer(), Qt::WaitCursor);
    }

    void enablingShowsTheArrowLast()
    {
        form->SetCommandButtons(false);
        form->SetCommandButtons(false);
        ButtonWatch watch(*form);
        form->SetCommandButtons(true);
        QCOMPARE(watch.order, CommandButtons);
        QCOMPARE(watch.pointers, QList<Qt::CursorShape>(8, Qt::WaitCursor));
        // Entering the busy state twice still leaves no hourglass behind.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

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
        devices.portsOpen = false;
        form->ComPortNo = port;
        edRead->setText("old data");
        bool worked = false;

        const bool success = form->RunOperation(edRead, [&] {
            worked = true;
            return true;
        });

        QVERIFY(!success);
        QVERIFY(!worked);
        QCOMPARE(lines(list), QStringList{line});
        QCOMPARE(edRead->text(), QString());
        QCOMPARE(tone.calls, (QList<FakeTone::Call>{{300, 300}}));
        QVERIFY(allCommandButtonsEnabled(true));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void workRunsInTheBusyStateOnTheOpenPort()
    {
        form->ComPortNo = 3;
        form->AddLine("line of the last operation");
        edRead->setText("old data");
        int runs = 0;

        form->RunOperation(edRead, [&] {
            ++runs;
            [&] {
                QCOMPARE(form->OpenPortNo(), 3);
                QVERIFY(allCommandButtonsEnabled(false));
                QCOMPARE(pointer(), Qt::WaitCursor);
                QCOMPARE(list->count(), 0);
                QCOMPARE(edRead->text(), QString());
                // A click on a grey button starts nothing.
                QTest::mouseClick(form->findChild<QPushButton *>("btnRead"), Qt::LeftButton);
                QVERIFY(tone.calls.isEmpty());
            }();
            return true;
        });
        QCOMPARE(runs, 1);
    }

    void outcomeChoosesTheOneTone_data()
    {
        QTest::addColumn<bool>("outcome");
        QTest::addColumn<int>("frequency");
        QTest::newRow("success") << true << 1000;
        QTest::newRow("failure") << false << 300;
    }

    void outcomeChoosesTheOneTone()
    {
        QFETCH(bool, outcome);
        QFETCH(int, frequency);
        bool buttonsGreyAtTheTone = false;
        tone.onBeep = [&] { buttonsGreyAtTheTone = allCommandButtonsEnabled(false); };

        const bool success = form->RunOperation(nullptr, [&] {
            form->AddLine("first");
            form->AddLine("second");
            return outcome;
        });

        QCOMPARE(success, outcome);
        QCOMPARE(lines(list), (QStringList{"first", "second"}));
        QCOMPARE(tone.calls, (QList<FakeTone::Call>{{frequency, 300}}));
        QVERIFY(buttonsGreyAtTheTone);
        QVERIFY(allCommandButtonsEnabled(true));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void messagesGoThroughBeforeTheWorkAndBeforeTheTone()
    {
        bool earlyDelivered = false;
        bool lateDelivered = false;
        bool earlyBeforeWork = false;
        bool lateBeforeTone = false;
        QMetaObject::invokeMethod(form.get(), [&] { earlyDelivered = true; }, Qt::QueuedConnection);
        tone.onBeep = [&] { lateBeforeTone = lateDelivered; };

        form->RunOperation(nullptr, [&] {
            earlyBeforeWork = earlyDelivered;
            QMetaObject::invokeMethod(form.get(), [&] { lateDelivered = true; }, Qt::QueuedConnection);
            return true;
        });

        QVERIFY(earlyBeforeWork);
        QVERIFY(lateBeforeTone);
    }

    void closeRequestTakesEffectAtTheNextMessagePoint()
    {
        form->ComPortNo = 5;
        bool openWhileWorking = false;
        bool closedAtTheTone = false;
        tone.onBeep = [&] { closedAtTheTone = form->OpenPortNo() == 0 && !form->isVisible(); };

        form->RunOperation(nullptr, [&] {
            QMetaObject::invokeMethod(form.get(), [&] { form->close(); }, Qt::QueuedConnection);
            openWhileWorking = form->OpenPortNo() == 5 && form->isVisible();
            return true;
        });

        QVERIFY(openWhileWorking);
        QVERIFY(closedAtTheTone);
        QCOMPARE(tone.calls.size(), 1);
        QVERIFY(allCommandButtonsEnabled(true));
    }

    void exceptionFromTheWorkLeavesTheBusyState()
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 form->RunOperation(nullptr, []() -> bool { throw std::runtime_error("lost"); }));
        QVERIFY(allCommandButtonsEnabled(true));
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(tone.calls.isEmpty());
    }

    void cardButtonsRunTheFrameOnTheHeldPort_data()
    {
        QTest::addColumn<QString>("button");
        for (const char *button : {"btnCard", "btnRead", "btnWrite", "btnKey", "btnPageRead", "btnMultiSector"})
            QTest::newRow(button) << QString(button);
    }

    void cardButtonsRunTheFrameOnTheHeldPort()
    {
        QFETCH(QString, button);
        devices.portsOpen = false;
        form->SetCommandButtons(true);
        form->ComPortNo = 3;
        // A tail that would lock the sector stops a key write before the port.
        form->Settings.trailerTail = "FF078069FFFFFFFFFFFF";
        form->AddLine("line of the last operation");

        QTest::mouseClick(form->findChild<QPushButton *>(button), Qt::LeftButton);

        QCOMPARE(lines(list), QStringList{"Open COM Port [ 3 ] Error!"});
        QCOMPARE(tone.calls, (QList<FakeTone::Call>{{300, 300}}));
        QVERIFY(allCommandButtonsEnabled(true));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void cardButtonsAreTheSixLinkEnables()
    {
        QStringList names;
        for (QPushButton *button : form->CardButtons())
            names.append(button->objectName());
        QCOMPARE(names, (QStringList{"btnPageRead", "btnMultiSector", "btnCard", "btnRead", "btnWrite", "btnKey"}));
    }
};

KAVREL_GUARDED_TEST_MAIN(TestOperationFrame)
#include "tst_operation_frame.moc"
