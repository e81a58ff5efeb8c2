#include "tests/ui/BoxAnswer.h"
#include "tests/ui/FakeTone.h"
#include "tests/ui/GuardedTestMain.h"
#include "ui/ErrorBox.h"
#include "ui/TfrmMain.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <stdexcept>

using kavrel::app::GuardedApplication;
using kavrel::ui::Guarded;
using kavrel::ui::TfrmMain;

namespace {

enum class Thrown { StdException, Other };

[[noreturn]] void throwOne(Thrown kind)
{
    if (kind == Thrown::StdException)
        throw std::runtime_error("Port went away");
    throw 42;
}

class ThrowingObject : public QObject {
public:
    explicit ThrowingObject(Thrown kind)
        : kind_(kind)
    {}

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throwOne(kind_);
        return QObject::event(event);
    }

private:
    Thrown kind_;
};

} // namespace

class TestExceptionGuard : public QObject {
    Q_OBJECT

private slots:
    void programHasItsOwnIcon()
    {
        QSettings("TIRAX", "KAVRELConfig").clear();
        QVERIFY(!QApplication::windowIcon().isNull());
        FakeTone tone;
        TfrmMain form(tone);
        QVERIFY(!form.windowIcon().availableSizes().isEmpty());
    }

    void handlerExceptionIsShownAndTheLoopGoesOn_data()
    {
        QTest::addColumn<Thrown>("thrown");
        QTest::addColumn<QString>("message");
        QTest::newRow("std::exception") << Thrown::StdException << "Port went away";
        QTest::newRow("anything else") << Thrown::Other << "";
    }

    void handlerExceptionIsShownAndTheLoopGoesOn()
    {
        QFETCH(Thrown, thrown);
        QFETCH(QString, message);
        QWidget window;
        auto *failing = new QPushButton("Fail", &window);
        auto *working = new QPushButton("Work", &window);
        working->move(0, 40);
        int worked = 0;
        QObject::connect(failing, &QPushButton::clicked, Guarded([thrown] { throwOne(thrown); }));
        QObject::connect(working, &QPushButton::clicked, [&] { ++worked; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        BoxAnswer answer;
        QTest::mouseClick(failing, Qt::LeftButton);
        QVERIFY(answer.seen.shown);
        QCOMPARE(answer.seen.caption, QString("KAVREL-M1 Read/Write Command"));
        QCOMPARE(answer.seen.text, message);
        QCOMPARE(answer.seen.icon, QMessageBox::Critical);
        QCOMPARE(answer.seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

        QTest::mouseClick(working, Qt::LeftButton);
        QCOMPARE(worked, 1);
    }

    void exceptionFromAnEventIsShownByTheApplication_data() { handlerExceptionIsShownAndTheLoopGoesOn_data(); }

    void exceptionFromAnEventIsShownByTheApplication()
    {
        QFETCH(Thrown, thrown);
        QFETCH(QString, message);
        ThrowingObject object(thrown);
        QEvent event(QEvent::User);

        BoxAnswer answer;
        QVERIFY(!QCoreApplication::sendEvent(&object, &event));
        QVERIFY(answer.seen.shown);
        QCOMPARE(answer.seen.caption, QString("KAVREL-M1 Read/Write Command"));
        QCOMPARE(answer.seen.text, message);
        QCOMPARE(answer.seen.icon, QMessageBox::Critical);
    }
};

KAVREL_GUARDED_TEST_MAIN(TestExceptionGuard)
#include "tst_exception_guard.moc"
