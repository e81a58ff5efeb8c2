#include "ui/TfrmMain.h"

#include "ui/ErrorBox.h"
#include "ui/Namespace.h"
#include "ui/operations/Addressing.h"
#include "ui/UpperCaseValidator.h"

#include <QCloseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

namespace kavrel::ui {

TfrmMain::TfrmMain(Tone &tone, DeviceAccess devices, QWidget *parent)
    : QWidget(parent)
    , tone_(tone)
    , devices_(std::move(devices))
    , link_(devices_.openPort)
{
    setupUi(this);
    // The one label that sizes itself to its caption.
    lblID->adjustSize();

    auto *upperCase = new UpperCaseValidator(this);
    for (QLineEdit *field : {edWrite, edKey, edWKey})
        field->setValidator(upperCase);

    connectClick(btnLink, &TfrmMain::btnLinkClick);
    connectClick(btnRead, &TfrmMain::btnReadClick);
    connectClick(btnWrite, &TfrmMain::btnWriteClick);
    connectClick(btnExit, &TfrmMain::btnExitClick);
    connectClick(btnKey, &TfrmMain::btnKeyClick);
    connectClick(btnCard, &TfrmMain::btnCardClick);
    connectClick(btnPageRead, &TfrmMain::btnPageReadClick);
    connectClick(btnMultiSector, &TfrmMain::btnMultiSectorClick);
    connect(cmbSector, &CloseUpComboBox::closeUp, this, Guarded([this] { cmbSectorCloseUp(); }));
    connect(cmbPort, &CloseUpComboBox::closeUp, this, Guarded([this] { cmbSectorCloseUp(); }));
    cmbPort->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cmbPort, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { Guarded([this, position] { cmbPortContextMenu(position); })(); });
    // Devices come and go; the tooltips are made afresh each time the list opens.
    connect(cmbPort, &CloseUpComboBox::popupAboutToShow, this, Guarded([this] { UpdatePortToolTips(); }));
    // A sector picked with the keys or the wheel closes no popup; rebuilding
    // here too keeps every (sector, block) pair inside its sector.
    connect(cmbSector, &QComboBox::currentIndexChanged, this, Guarded([this] { cmbSectorCloseUp(); }));

    FormCreate();
}

void TfrmMain::FormCreate()
{
    ComPortNo = 1;
    Settings = LoadOperatorSettings();
    ComPortNo = Settings.scanCommNo;
    edKey->setText(Settings.defaultKey);
    edWKey->setText(Settings.defaultKey);
    // A remembered number outside the list leaves it without a selection.
    const bool listed = ComPortNo >= 1 && ComPortNo <= cmbPort->count();
    cmbPort->setCurrentIndex(listed ? ComPortNo - 1 : -1);
    UpdatePortToolTips();
}

void TfrmMain::FormClose()
{
    link_.close();
    linkPortNo_ = 0;
}

void TfrmMain::btnExitClick()
{
    close();
}

void TfrmMain::cmbSectorCloseUp()
{
    const int sector = ListNumber(cmbSector->currentText());
    cmbBlock->clear();
    cmbBlock->addItems(BlockListItems(sector));
    cmbBlock->setCurrentIndex(0);
}

void TfrmMain::SavePortNo()
{
    SaveScanCommNo(ComPortNo);
}

std::array<QPushButton *, 6> TfrmMain::CardButtons() const
{
    return {btnPageRead, btnMultiSector, btnCard, btnRead, btnWrite, btnKey};
}

void TfrmMain::connectClick(QPushButton *button, void (TfrmMain::*handler)())
{
    connect(button, &QPushButton::clicked, this, Guarded([this, button, handler] {
        if (!button->isEnabled() || busy_)
            return;
        busy_ = true;
        const auto idle = qScopeGuard([this] { busy_ = false; });
        (this->*handler)();
        // Disabling the buttons moved the focus away; it goes back to the
        // button that started the operation.
        if (button->isEnabled() && isVisible())
            button->setFocus(Qt::OtherFocusReason);
    }));
}

void TfrmMain::showEvent(QShowEvent *event)
{
    if (!shownBefore_) {
        shownBefore_ = true;
        setGeometry(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, size(), screen()->geometry()));
    }
    QWidget::showEvent(event);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    FormClose();
    QWidget::closeEvent(event);
}

} // namespace kavrel::ui
