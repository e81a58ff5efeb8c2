#include "TfrmMain.h"

#include "Addressing.h"
#include "ComPort.h"
#include "ErrorBox.h"
#include "UpperCaseValidator.h"

#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

TfrmMain::TfrmMain(Tone &tone, QWidget *parent)
    : QWidget(parent)
    , tone_(tone)
{
    setupUi(this);
    // The one label that sizes itself to its caption.
    lblID->adjustSize();

    auto *upperCase = new UpperCaseValidator(this);
    for (QLineEdit *field : {edWrite, edKey, edWKey})
        field->setValidator(upperCase);

    connect(btnLink, &QPushButton::clicked, this, Guarded([this] { btnLinkClick(); }));
    connect(btnRead, &QPushButton::clicked, this, Guarded([this] { btnReadClick(); }));
    connect(btnWrite, &QPushButton::clicked, this, Guarded([this] { btnWriteClick(); }));
    connect(btnExit, &QPushButton::clicked, this, Guarded([this] { btnExitClick(); }));
    connect(btnKey, &QPushButton::clicked, this, Guarded([this] { btnKeyClick(); }));
    connect(btnCard, &QPushButton::clicked, this, Guarded([this] { btnCardClick(); }));
    connect(btnPageRead, &QPushButton::clicked, this, Guarded([this] { btnPageReadClick(); }));
    connect(btnMultiSector, &QPushButton::clicked, this, Guarded([this] { btnMultiSectorClick(); }));
    connect(cmbSector, &CloseUpComboBox::closeUp, this, Guarded([this] { cmbSectorCloseUp(); }));
    connect(cmbPort, &CloseUpComboBox::closeUp, this, Guarded([this] { cmbSectorCloseUp(); }));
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
}

void TfrmMain::FormClose()
{
    CloseComPort();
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
