#include "tests/ui/AnsweringReader.h"
#include "tests/ui/FakeTone.h"
#include "tests/ui/FormDriver.h"
#include "tests/ui/GuardedTestMain.h"
#include "ui/TfrmMain.h"

#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStyleOption>

using kavrel::app::GuardedApplication;
using kavrel::ui::TfrmMain;

namespace {

const QColor SkyBlue(166, 202, 240);

QStringList twoDigitItems(int first, int last)
{
    QStringList items;
    for (int i = first; i <= last; ++i)
        items.append(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    return items;
}

QString withoutAccessMark(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

// The width the style leaves for text inside a control.
int textRoom(QWidget *control)
{
    QStyle *style = control->style();
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    }
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
    }
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const int innerMargin = 2; // QLineEdit's own margin either side of the text
        return style->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() - 2 * innerMargin;
    }
    if (auto *box = qobject_cast<QGroupBox *>(control)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        return box->rect().contains(label) ? label.width() : 0;
    }
    return control->contentsRect().width();
}

// The widest text the control has to show.
QString widestText(QWidget *control)
{
    QStringList texts;
    if (auto *label = qobject_cast<QLabel *>(control))
        texts = {label->text()};
    else if (auto *button = qobject_cast<QPushButton *>(control))
        texts = {withoutAccessMark(button->text())};
    else if (auto *box = qobject_cast<QGroupBox *>(control))
        texts = {box->title()};
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        texts = {edit->text()};
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemText(i));
    QString widest;
    for (const QString &text : texts)
        if (control->fontMetrics().horizontalAdvance(text) > control->fontMetrics().horizontalAdvance(widest))
            widest = text;
    return widest;
}

QString shownText(QWidget *control)
{
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    if (auto *button = qobject_cast<QPushButton *>(control))
        return button->text();
    if (auto *box = qobject_cast<QGroupBox *>(control))
        return box->title();
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText();
    return {};
}

const QStringList CommandButtons
    = {"btnLink", "btnExit", "btnPageRead", "btnMultiSector", "btnCard", "btnRead", "btnWrite", "btnKey"};

} // namespace

class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings("TIRAX", "KAVRELConfig").clear(); }

    void controlsSitWhereDesigned_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("bounds");

        auto row = [](const char *name, const char *className, const char *parent, int x, int y, int w, int h) {
            QTest::newRow(name) << QString(className) << QString(parent) << QRect(x, y, w, h);
        };
        row("gbCard", "QGroupBox", "frmMain", 8, 8, 337, 217);
        row("lblRead", "QLabel", "gbCard", 8, 112, 177, 13);
        row("lblWrite", "QLabel", "gbCard", 8, 160, 169, 13);
        row("lblKey", "QLabel", "gbCard", 8, 64, 105, 13);
        row("lblLine", "QLabel", "gbCard", 192, 64, 65, 13);
        row("lblPage", "QLabel", "gbCard", 120, 64, 65, 13);
        row("edID", "QLineEdit", "gbCard", 8, 32, 105, 21);
        row("edRead", "QLineEdit", "gbCard", 8, 128, 321, 21);
        row("edWrite", "QLineEdit", "gbCard", 8, 176, 321, 21);
        row("edKey", "QLineEdit", "gbCard", 8, 80, 105, 21);
        row("cmbSector", "kavrel::ui::CloseUpComboBox", "gbCard", 120, 80, 65, 21);
        row("cmbBlock", "QComboBox", "gbCard", 192, 80, 65, 21);
        row("gbCmd", "QGroupBox", "frmMain", 352, 8, 121, 217);
        row("lblPort", "QLabel", "gbCmd", 8, 24, 57, 17);
        row("btnLink", "QPushButton", "gbCmd", 8, 48, 105, 33);
        row("btnRead", "QPushButton", "gbCmd", 8, 120, 105, 25);
        row("btnWrite", "QPushButton", "gbCmd", 8, 152, 105, 25);
        row("btnExit", "QPushButton", "gbCmd", 8, 184, 105, 25);
        row("btnCard", "QPushButton", "gbCmd", 8, 88, 105, 25);
        row("cmbPort", "kavrel::ui::CloseUpComboBox", "gbCmd", 72, 20, 41, 21);
        row("gbState", "QGroupBox", "frmMain", 8, 416, 465, 121);
        row("lstState", "QListWidget", "gbState", 8, 16, 449, 97);
        row("gbKey", "QGroupBox", "frmMain", 8, 232, 337, 65);
        row("lblWSector", "QLabel", "gbKey", 264, 20, 65, 13);
        row("lblWKey", "QLabel", "gbKey", 8, 20, 105, 13);
        row("edWKey", "QLineEdit", "gbKey", 8, 38, 249, 21);
        row("cmbKeyAddr", "QComboBox", "gbKey", 264, 38, 65, 21);
        row("gbKCmd", "QGroupBox", "frmMain", 352, 232, 121, 65);
        row("btnKey", "QPushButton", "gbKCmd", 8, 16, 105, 41);
        row("gbPage", "QGroupBox", "frmMain", 8, 304, 465, 105);
        row("lblSectorn", "QLabel", "gbPage", 16, 16, 97, 13);
        row("lblSectors", "QLabel", "gbPage", 16, 58, 97, 17);
        row("btnPageRead", "QPushButton", "gbPage", 112, 24, 345, 33);
        row("cmbNo", "QComboBox", "gbPage", 16, 76, 65, 21);
        row("btnMultiSector", "QPushButton", "gbPage", 112, 64, 345, 33);
        row("cmbStart", "QComboBox", "gbPage", 16, 32, 65, 21);
    }

    void controlsSitWhereDesigned()
    {
        QFETCH(QString, className);
        QFETCH(QString, parentName);
        QFETCH(QRect, bounds);
        FakeTone tone;
        TfrmMain form(tone);

        QWidget *control = form.findChild<QWidget *>(QTest::currentDataTag());
        QVERIFY(control);
        QCOMPARE(control->metaObject()->className(), className);
        QCOMPARE(control->parentWidget()->objectName(), parentName);
        QCOMPARE(control->geometry(), bounds);
    }

    void readIdLabelSizesItselfToItsCaption()
    {
        FakeTone tone;
        TfrmMain form(tone);
        auto *label = form.findChild<QLabel *>("lblID");
        QVERIFY(label);
        QCOMPARE(label->parentWidget()->objectName(), QString("gbCard"));
        QCOMPARE(label->pos(), QPoint(8, 16));
        QCOMPARE(label->size(), label->sizeHint());
    }

    void formHoldsTheDesignedControlsAndNoOthers()
    {
        FakeTone tone;
        TfrmMain form(tone);
        static const QRegularExpression controlName("^(gb|lbl|ed|cmb|btn|lst)[A-Z]");
        QStringList names;
        for (QWidget *widget : form.findChildren<QWidget *>())
            if (controlName.match(widget->objectName()).hasMatch())
                names.append(widget->objectName());
        names.sort();
        QStringList designed
            = {"gbCard",   "lblID",       "lblRead", "lblWrite",       "lblKey",     "lblLine",    "edID",
               "edRead",   "edWrite",     "edKey",   "cmbSector",      "gbCmd",      "btnLink",    "btnRead",
               "btnWrite", "btnExit",     "gbState", "lstState",       "cmbBlock",   "lblPage",    "gbKey",
               "gbKCmd",   "btnKey",      "edWKey",  "cmbKeyAddr",     "lblWSector", "lblWKey",    "btnCard",
               "gbPage",   "btnPageRead", "cmbNo",   "btnMultiSector", "cmbStart",   "lblSectorn", "lblSectors",
               "cmbPort",  "lblPort"};
        designed.sort();
        QCOMPARE(designed.size(), 37);
        QCOMPARE(names, designed);
    }

    void captionsAndInitialTexts_data()
    {
        QTest::addColumn<QString>("text");
        auto row = [](const char *name, const char *text) { QTest::newRow(name) << QString(text); };
        row("gbCard", "Card R/W Block Data");
        row("lblID", "Read ID:");
        row("lblRead", "Read Block Data :");
        row("lblWrite", "Write Block Data:");
        row("lblKey", "Load Key  :");
        row("lblLine", "Block:");
        row("lblPage", "Sector :");
        row("edID", "");
        row("edRead", "");
        row("edWrite", "00010203040506070809101112131415");
        row("edKey", "FFFFFFFFFFFF");
        row("cmbSector", "01");
        row("cmbBlock", "00");
        row("gbCmd", "R/W Command");
        row("lblPort", "COM Port :");
        row("btnLink", "&Link device");
        row("btnRead", "&Read");
        row("btnWrite", "&Write");
        row("btnExit", "&Exit");
        row("btnCard", "&Card");
        row("cmbPort", "1");
        row("gbState", "R/W State:");
        row("gbKey", "Write key to card");
        row("lblWSector", "Sector :");
        row("lblWKey", "Key  :");
        row("edWKey", "FFFFFFFFFFFF");
        row("cmbKeyAddr", "01");
        row("gbKCmd", "KEY Command");
        row("btnKey", "Write card &key");
        row("gbPage", "Page Command");
        row("lblSectorn", "Start Sector :");
        row("lblSectors", "Read Sector(s) :");
        row("btnPageRead", "Read Sector ( Page Read )");
        row("cmbNo", "03");
        row("btnMultiSector", "Read Multi Sector ( Multi Page Read )");
        row("cmbStart", "01");
    }

    void captionsAndInitialTexts()
    {
        QFETCH(QString, text);
        FakeTone tone;
        TfrmMain form(tone);
        QWidget *control = form.findChild<QWidget *>(QTest::currentDataTag());
        QVERIFY(control);
        QCOMPARE(shownText(control), text);
    }

    void windowCaptionSizeAndFont()
    {
        FakeTone tone;
        TfrmMain form(tone);
        QCOMPARE(form.objectName(), QString("frmMain"));
        QCOMPARE(form.windowTitle(), QString("KAVREL-M1 Test 0150"));
        QCOMPARE(form.size(), QSize(483, 546));
        QCOMPARE(form.font().pointSize(), 8);
        // A missing font would silently fall back to a wider one.
        QCOMPARE(QFontInfo(form.font()).family(), QString("DejaVu Sans Condensed"));
        for (QWidget *control : form.findChildren<QWidget *>())
            QVERIFY2(control->font() == form.font(), qPrintable(control->objectName()));
    }

    void captionsFitTheirControls_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name :
             {"gbCard",     "lblID",      "lblRead",     "lblWrite",   "lblKey",         "lblLine", "lblPage",
              "edWrite",    "edKey",      "cmbSector",   "cmbBlock",   "gbCmd",          "lblPort", "btnLink",
              "btnRead",    "btnWrite",   "btnExit",     "btnCard",    "cmbPort",        "gbState", "gbKey",
              "lblWSector", "lblWKey",    "edWKey",      "cmbKeyAddr", "gbKCmd",         "btnKey",  "gbPage",
              "lblSectorn", "lblSectors", "btnPageRead", "cmbNo",      "btnMultiSector", "cmbStart"})
            QTest::newRow(name) << QString(name);
    }

    void captionsFitTheirControls()
    {
        QFETCH(QString, name);
        FakeTone tone;
        TfrmMain form(tone);
        QWidget *control = form.findChild<QWidget *>(name);
        QVERIFY(control);
        const QString text = widestText(control);
        QVERIFY(!text.isEmpty());
        QVERIFY2(control->fontMetrics().horizontalAdvance(text) <= textRoom(control), qPrintable(text));
        QVERIFY(control->fontMetrics().height() <= control->height());
    }

    void dropDownListsOfferTheirItems_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selected");
        QStringList ports;
        for (int port = 1; port <= 20; ++port)
            ports.append(QString::number(port));
        QTest::newRow("cmbSector") << twoDigitItems(0, 39) << 1;
        QTest::newRow("cmbBlock") << twoDigitItems(0, 2) << 0;
        QTest::newRow("cmbKeyAddr") << twoDigitItems(0, 39) << 1;
        QTest::newRow("cmbStart") << twoDigitItems(0, 39) << 1;
        QTest::newRow("cmbNo") << twoDigitItems(1, 10) << 2;
        QTest::newRow("cmbPort") << ports << 0;
    }

    void dropDownListsOfferTheirItems()
    {
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        FakeTone tone;
        TfrmMain form(tone);
        auto *list = form.findChild<QComboBox *>(QTest::currentDataTag());
        QVERIFY(list);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown.append(list->itemText(i));
        QCOMPARE(shown, items);
        QCOMPARE(list->currentIndex(), selected);
        QVERIFY(!list->isEditable());
    }

    void onlyLinkAndExitAreEnabledAtStart()
    {
        FakeTone tone;
        TfrmMain form(tone);
        for (const QString &name : CommandButtons) {
            auto *button = form.findChild<QPushButton *>(name);
            QVERIFY(button);
            QCOMPARE(button->isEnabled(), name == "btnLink" || name == "btnExit");
        }
        auto *list = form.findChild<QListWidget *>("lstState");
        QVERIFY(list);
        QCOMPARE(list->count(), 0);
    }

    void editFields_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("tabStop");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<bool>("skyBlue");
        QTest::newRow("edID") << true << false << 32767 << true;
        QTest::newRow("edRead") << true << false << 32767 << true;
        QTest::newRow("edWrite") << false << true << 32 << false;
        QTest::newRow("edKey") << false << true << 12 << false;
        QTest::newRow("edWKey") << false << true << 12 << false;
    }

    void editFields()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, tabStop);
        QFETCH(int, maxLength);
        QFETCH(bool, skyBlue);
        FakeTone tone;
        TfrmMain form(tone);
        auto *field = form.findChild<QLineEdit *>(QTest::currentDataTag());
        QVERIFY(field);
        QCOMPARE(field->isReadOnly(), readOnly);
        QCOMPARE(bool(field->focusPolicy() & Qt::TabFocus), tabStop);
        QVERIFY(field->focusPolicy() & Qt::ClickFocus);
        QCOMPARE(field->maxLength(), maxLength);
        QCOMPARE(field->palette().color(QPalette::Base) == SkyBlue, skyBlue);
    }

    void typedLettersBecomeUpperCase_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("key letters and digits") << "edKey"
                                                << "a0b1c2d3e4f5"
                                                << "A0B1C2D3E4F5";
        QTest::newRow("key cut at 12") << "edKey"
                                       << "ffffffffffff00"
                                       << "FFFFFFFFFFFF";
        QTest::newRow("key takes any letter") << "edKey"
                                              << "xyz-q"
                                              << "XYZ-Q";
        QTest::newRow("new key cut at 12") << "edWKey"
                                           << "abcdefabcdefab"
                                           << "ABCDEFABCDEF";
        QTest::newRow("block data cut at 32") << "edWrite"
                                              << "deadbeefdeadbeefdeadbeefdeadbeef00"
                                              << "DEADBEEFDEADBEEFDEADBEEFDEADBEEF";
    }

    void typedLettersBecomeUpperCase()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        FakeTone tone;
        TfrmMain form(tone);
        auto *edit = form.findChild<QLineEdit *>(field);
        QVERIFY(edit);
        edit->clear();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), shown);
    }

    void colourAndPointers()
    {
        FakeTone tone;
        TfrmMain form(tone);
        auto *list = form.findChild<QListWidget *>("lstState");
        QVERIFY(list);
        QCOMPARE(list->viewport()->palette().color(list->viewport()->backgroundRole()), SkyBlue);
        QCOMPARE(form.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));

        QCOMPARE(form.cursor().shape(), Qt::IBeamCursor);
        for (QGroupBox *box : form.findChildren<QGroupBox *>())
            QCOMPARE(box->cursor().shape(), Qt::ArrowCursor);
        for (QPushButton *button : form.findChildren<QPushButton *>())
            QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
        for (QComboBox *combo : form.findChildren<QComboBox *>())
            QCOMPARE(combo->cursor().shape(), Qt::ArrowCursor);
    }

    void tabOrderWithinEachParent_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("before a link") << false << QStringList{"btnLink", "btnExit",    "cmbPort",  "edWrite",
                                                               "edKey",   "cmbSector",  "cmbBlock", "lstState",
                                                               "edWKey",  "cmbKeyAddr", "cmbNo",    "cmbStart"};
        QTest::newRow("after a link") << true << QStringList{"btnLink",        "btnRead",  "btnWrite",    "btnExit",
                                                             "btnCard",        "cmbPort",  "edWrite",     "edKey",
                                                             "cmbSector",      "cmbBlock", "lstState",    "edWKey",
                                                             "cmbKeyAddr",     "btnKey",   "btnPageRead", "cmbNo",
                                                             "btnMultiSector", "cmbStart"};
    }

    void tabOrderWithinEachParent()
    {
        QFETCH(bool, linked);
        QFETCH(QStringList, order);
        FakeTone tone;
        AnsweringReader reader;
        TfrmMain form(tone, reader.access());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        if (linked) {
            QVERIFY(ClickAndWait(form, "btnLink"));
            form.findChild<QPushButton *>("btnLink")->setFocus();
        }

        QStringList visited;
        for (int i = 0; i <= order.size(); ++i) {
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            visited.append(focused->objectName());
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        QCOMPARE(visited, order + QStringList{order.first()});
    }

    void windowIsCentredAndKeepsItsControlsWhenResized()
    {
        FakeTone tone;
        TfrmMain form(tone);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QPoint offset = form.geometry().center() - form.screen()->geometry().center();
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));

        form.resize(700, 650);
        QCOMPARE(form.size(), QSize(700, 650));
        QCOMPARE(form.findChild<QWidget *>("gbState")->geometry(), QRect(8, 416, 465, 121));
        QCOMPARE(form.findChild<QWidget *>("btnMultiSector")->geometry(), QRect(112, 64, 345, 33));
    }
};

KAVREL_GUARDED_TEST_MAIN(TestMainForm)
#include "tst_main_form.moc"
