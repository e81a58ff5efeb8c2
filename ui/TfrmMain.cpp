#include "ui/TfrmMain.h"

#include "config/ComPorts.h"
#include "ui/ErrorBox.h"
#include "ui/UpperCaseValidator.h"
#include "ui/operations/Addressing.h"

#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

using kavrel::config::LastComPort;
using kavrel::config::OperatorSettings;
using kavrel::link::DeviceAccess;
using kavrel::operations::BlockListItems;
using kavrel::operations::ListNumber;
using kavrel::operations::OperationResult;
using kavrel::operations::ReaderController;
using kavrel::operations::Tone;

namespace kavrel::ui {

TfrmMain::TfrmMain(Tone &tone, DeviceAccess devices, QWidget *parent)
    : QWidget(parent)
    , devices_(devices)
    , controller_(tone, std::move(devices))
{
    ui_.setupUi(this);
    for (int portNo = 1; portNo <= LastComPort; ++portNo)
        ui_.cmbPort->addItem(QString::number(portNo));
    // The one label that sizes itself to its caption.
    ui_.lblID->adjustSize();

    auto *upperCase = new UpperCaseValidator(this);
    for (QLineEdit *field : {ui_.edWrite, ui_.edKey, ui_.edWKey})
        field->setValidator(upperCase);

    connectClick(ui_.btnLink, &TfrmMain::btnLinkClick);
    connectClick(ui_.btnRead, &TfrmMain::btnReadClick);
    connectClick(ui_.btnWrite, &TfrmMain::btnWriteClick);
    connectClick(ui_.btnExit, &TfrmMain::btnExitClick);
    connectClick(ui_.btnKey, &TfrmMain::btnKeyClick);
    connectClick(ui_.btnCard, &TfrmMain::btnCardClick);
    connectClick(ui_.btnPageRead, &TfrmMain::btnPageReadClick);
    connectClick(ui_.btnMultiSector, &TfrmMain::btnMultiSectorClick);
    connect(ui_.cmbSector, &CloseUpComboBox::closeUp, this, Guarded([this] { cmbSectorCloseUp(); }));
    connect(ui_.cmbPort, &CloseUpComboBox::closeUp, this, Guarded([this] { cmbSectorCloseUp(); }));
    ui_.cmbPort->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_.cmbPort, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { Guarded([this, position] { cmbPortContextMenu(position); })(); });
    // Devices come and go; the tooltips are made afresh each time the list opens.
    connect(ui_.cmbPort, &CloseUpComboBox::popupAboutToShow, this, Guarded([this] { UpdatePortToolTips(); }));
    // A sector picked with the keys or the wheel closes no popup; rebuilding
    // here too keeps every (sector, block) pair inside its sector.
    connect(ui_.cmbSector, &QComboBox::currentIndexChanged, this, Guarded([this] { cmbSectorCloseUp(); }));
    // What the reader's thread reports comes back here, on the window's thread.
    connect(&controller_, &ReaderController::finished, this,
            [this](const OperationResult &result) { Guarded([this, result] { showResult(result); })(); });
    connect(&controller_, &ReaderController::toneDone, this, Guarded([this] { leaveBusy(); }));
    connect(&controller_, &ReaderController::failedWithException, this,
            [this](const QString &what) { showException(what); });

    FormCreate();
}

void TfrmMain::FormCreate()
{
    const OperatorSettings &settings = controller_.settings();
    ui_.edKey->setText(settings.defaultKey);
    ui_.edWKey->setText(settings.defaultKey);
    // A remembered number outside the list leaves it without a selection.
    const int portNo = controller_.ComPortNo();
    const bool listed = portNo >= 1 && portNo <= ui_.cmbPort->count();
    ui_.cmbPort->setCurrentIndex(listed ? portNo - 1 : -1);
    UpdatePortToolTips();
}

void TfrmMain::FormClose()
{
    controller_.closePort();
}

void TfrmMain::btnExitClick()
{
    close();
}

void TfrmMain::cmbSectorCloseUp()
{
    const int sector = ListNumber(ui_.cmbSector->currentText());
    ui_.cmbBlock->clear();
    ui_.cmbBlock->addItems(BlockListItems(sector));
    ui_.cmbBlock->setCurrentIndex(0);
}

std::array<QPushButton *, 6> TfrmMain::CardButtons() const
{
    return {ui_.btnPageRead, ui_.btnMultiSector, ui_.btnCard, ui_.btnRead, ui_.btnWrite, ui_.btnKey};
}

void TfrmMain::connectClick(QPushButton *button, void (TfrmMain::*handler)())
{
    connect(button, &QPushButton::clicked, this, Guarded([this, button, handler] {
                if (!button->isEnabled() || state_ != State::Idle)
                    return;
                startedBy_ = button;
                (this->*handler)();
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

// A close while an operation runs waits for its next safe point (never
// between a write and its reply), then the window closes.
void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (state_ != State::Idle) {
        closeRequested_ = true;
        controller_.cancel();
        event->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(event);
}

} // namespace kavrel::ui
