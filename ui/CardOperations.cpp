#include "ui/TfrmMain.h"

#include "ui/operations/Addressing.h"
#include "ui/operations/SectorDecisions.h"

using kavrel::operations::ListNumber;
using kavrel::operations::OperationRequest;
using kavrel::operations::SectorRunSupported;

namespace kavrel::ui {

using Kind = OperationRequest::Kind;

// Keys and data go on the wire as the 8-bit text the field holds.
QByteArray TfrmMain::keyText() const
{
    return ui_.edKey->text().toLatin1();
}

// Link departs from the frame: it takes the port from the list, writes no
// open-failure line, adds "Error!" after its other lines, and leaves the six
// card buttons as its own work set them.
void TfrmMain::btnLinkClick()
{
    EnterBusy(nullptr);
    OperationRequest request{Kind::Link};
    request.portNo = ui_.cmbPort->currentIndex() + 1;
    run(request, Ending::Link);
}

void TfrmMain::btnCardClick()
{
    EnterBusy(ui_.edID);
    run({Kind::CardId});
}

void TfrmMain::btnReadClick()
{
    EnterBusy(ui_.edRead);
    OperationRequest request{Kind::ReadBlock};
    request.key = keyText();
    request.sector = ListNumber(ui_.cmbSector->currentText());
    request.block = ListNumber(ui_.cmbBlock->currentText());
    run(request);
}

void TfrmMain::btnWriteClick()
{
    EnterBusy(nullptr);
    OperationRequest request{Kind::WriteBlock};
    request.key = keyText();
    request.sector = ListNumber(ui_.cmbSector->currentText());
    request.block = ListNumber(ui_.cmbBlock->currentText());
    request.data = ui_.edWrite->text().toLatin1();
    run(request);
}

// Write sector key reads its fields before the port is opened.
void TfrmMain::btnKeyClick()
{
    EnterBusy(nullptr);
    OperationRequest request{Kind::WriteKey};
    request.key = keyText();
    request.sector = ListNumber(ui_.cmbKeyAddr->currentText());
    request.data = ui_.edWKey->text().toLatin1();
    run(request);
}

void TfrmMain::btnPageReadClick()
{
    EnterBusy(nullptr);
    OperationRequest request{Kind::ReadSector};
    request.key = keyText();
    request.sector = ListNumber(ui_.cmbStart->currentText());
    run(request);
}

// A run beyond sector 31 is refused before the port is opened, with the tone
// before its line.
void TfrmMain::btnMultiSectorClick()
{
    EnterBusy(nullptr);
    OperationRequest request{Kind::ReadSectors};
    request.key = keyText();
    request.sector = ListNumber(ui_.cmbStart->currentText());
    request.count = ListNumber(ui_.cmbNo->currentText());
    if (!SectorRunSupported(request.sector, request.count)) {
        ending_ = Ending::RunNotSupported;
        state_ = State::Sounding;
        controller_.soundOutcome(false);
        return;
    }
    run(request);
}

} // namespace kavrel::ui
