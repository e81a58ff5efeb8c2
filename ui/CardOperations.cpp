#include "TfrmMain.h"

#include "Addressing.h"
#include "CardDecisions.h"
#include "CardGeometry.h"
#include "ComPort.h"
#include "Commands.h"
#include "DevicePath.h"
#include "Exchange.h"
#include "Fields.h"
#include "LinkDecisions.h"
#include "LinkDiagnostics.h"
#include "RefusalText.h"
#include "SectorDecisions.h"
#include "StatusLines.h"

#include <QCoreApplication>

namespace {

// What the exchange left behind, for the judges.
Reply sendCommand(const QByteArray &body)
{
    const bool exchanged = SendCommand(body);
    return {exchanged, RxCount, ReplyText};
}

Reply sendLongCommand(const QByteArray &body)
{
    const bool exchanged = SendLongCommand(body);
    return {exchanged, RxCount, ReplyText};
}

// Why a reply did not do: the link tells a failed exchange, the judge a
// refused reply, with the reply's frame beside it.
QString failureCause(const Reply &reply, ReplyKind kind, const QByteArray &sent = {})
{
    if (!reply.exchanged)
        return ExchangeFailureText(LastExchange());
    const QString refusal = RefusalText(kind, reply, sent);
    return refusal.isEmpty() ? refusal : refusal + QStringLiteral(" Reply: ") + FrameBytesText(reply.text);
}

// Keys and data go on the wire as the 8-bit text the field holds.
QByteArray textOf(const QLineEdit *field)
{
    return field->text().toLatin1();
}

} // namespace

void TfrmMain::ShowResult(const OperationResult &result, const QString &cause)
{
    for (const QString &line : result.lines)
        AddLine(line);
    if (result.success && !result.dataText.isEmpty())
        DataText = result.dataText;
    if (!result.success)
        ShowFailureCause(cause);
}

void TfrmMain::TakeBlockAddress()
{
    SectorNo = ListNumber(cmbSector->currentText());
    BlockNo = ListNumber(cmbBlock->currentText());
    AddrText = AddressText(BlockAddress(SectorNo, BlockNo));
}

// Link departs from the frame: it takes the port from the list, writes no
// open-failure line, adds "Error!" only after the messages, and leaves the six
// card buttons as its own work set them.
void TfrmMain::btnLinkClick()
{
    EnterBusy(nullptr);
    ComPortNo = cmbPort->currentIndex() + 1;
    // A device assigned to this COM port since it was opened takes over now.
    if (OpenPortNo() == ComPortNo && OpenDevicePath() != DevicePath(ComPortNo))
        CloseComPort();
    bool linked = false;
    QString cause;
    if (!OpenComPort(ComPortNo, CommMode)) {
        if (const auto failure = LastOpenFailure())
            cause = OpenFailureText(*failure);
    } else {
        AddLine(LinkPortLine(ComPortNo));
        const Reply serialReply = sendCommand(SerialNumberBody());
        if (const auto serialLines = SerialNumberLines(ComPortNo, serialReply)) {
            for (const QString &line : *serialLines)
                AddLine(line);
            if (const auto versionLine = VersionLine(sendCommand(VersionBody())))
                AddLine(*versionLine);
            for (QPushButton *button : CardButtons())
                button->setEnabled(true);
            linked = true;
            SavePortNo();
        } else {
            cause = failureCause(serialReply, ReplyKind::SerialNumber);
        }
    }
    QCoreApplication::processEvents();
    if (!linked) {
        AddLine(FailureLine);
        ShowFailureCause(cause);
    }
    SoundOutcome(linked);
    btnLink->setEnabled(true);
    btnExit->setEnabled(true);
    ShowArrow();
}

void TfrmMain::btnCardClick()
{
    RunOperation(edID, [this] {
        const Reply reply = sendCommand(CardIdBody());
        const OperationResult result = CardIdOutcome(reply);
        ShowResult(result, failureCause(reply, ReplyKind::CardId));
        edID->setText(QString::fromLatin1(result.dataText));
        return result.success;
    });
}

void TfrmMain::btnReadClick()
{
    RunOperation(edRead, [this] {
        TakeBlockAddress();
        const Reply reply = sendCommand(ReadBlockBody(textOf(edKey), BlockAddress(SectorNo, BlockNo)));
        const OperationResult result = ReadBlockOutcome(reply);
        ShowResult(result, failureCause(reply, ReplyKind::ReadBlock));
        edRead->setText(QString::fromLatin1(result.dataText));
        return result.success;
    });
}

void TfrmMain::btnWriteClick()
{
    EnterBusy(nullptr);
    TakeBlockAddress();
    if (const auto refusal = WriteBlockRefusal(textOf(edKey), textOf(edWrite), IsTrailerBlock(SectorNo, BlockNo))) {
        AddLine(*refusal);
        EndOperation(false);
        return;
    }
    bool success = false;
    if (OpenPort()) {
        const Reply reply = sendCommand(WriteBlockBody(textOf(edKey), BlockAddress(SectorNo, BlockNo), textOf(edWrite)));
        // The echo is compared with the field as it stands now.
        const bool trailer = IsTrailerBlock(SectorNo, BlockNo);
        const OperationResult result = WriteBlockOutcome(reply, textOf(edWrite), trailer);
        ShowResult(result, trailer ? failureCause(reply, ReplyKind::WriteTrailer, textOf(edWrite).mid(12))
                                   : failureCause(reply, ReplyKind::WriteBlock, textOf(edWrite)));
        success = result.success;
    }
    EndOperation(success);
}

// Write sector key builds its command before it opens the port.
void TfrmMain::btnKeyClick()
{
    EnterBusy(nullptr);
    SectorNo = ListNumber(cmbKeyAddr->currentText());
    AddrText = AddressText(TrailerBlock(SectorNo));
    const QByteArray newKey = textOf(edWKey);
    const QByteArray key = textOf(edKey);
    const QByteArray tail = Settings.trailerTail.toLatin1();
    if (const auto refusal = WriteKeyRefusal(key, newKey, tail)) {
        AddLine(*refusal);
        EndOperation(false);
        return;
    }
    const QByteArray body = WriteTrailerBody(key, TrailerBlock(SectorNo), newKey, tail);
    bool success = false;
    if (OpenPort()) {
        const Reply reply = sendCommand(body);
        const OperationResult result = WriteKeyOutcome(reply, tail, newKey);
        ShowResult(result, failureCause(reply, ReplyKind::WriteTrailer, tail));
        success = result.success;
    }
    EndOperation(success);
}

void TfrmMain::btnPageReadClick()
{
    RunOperation(nullptr, [this] {
        SectorNo = ListNumber(cmbStart->currentText());
        AddrText = AddressText(SectorNo);
        const Reply reply = sendLongCommand(ReadSectorBody(textOf(edKey), SectorNo));
        const OperationResult result = ReadSectorOutcome(reply, SectorNo);
        ShowResult(result, failureCause(reply, ReplyKind::ReadSector));
        return result.success;
    });
}

// A run beyond sector 31 is refused before the port is opened, with the tone
// before its line.
void TfrmMain::btnMultiSectorClick()
{
    EnterBusy(nullptr);
    SectorNo = ListNumber(cmbStart->currentText());
    SectorCount = ListNumber(cmbNo->currentText());
    if (!SectorRunSupported(SectorNo, SectorCount)) {
        SoundOutcome(false);
        AddLine(RunNotSupportedLine);
        SetCommandButtons(true);
        return;
    }
    bool success = false;
    if (OpenPort()) {
        AddrText = AddressText(SectorNo);
        CountText = AddressText(SectorCount);
        const Reply reply = sendLongCommand(ReadSectorRunBody(textOf(edKey), SectorNo, SectorCount));
        const OperationResult result = SectorRunOutcome(reply, SectorNo);
        ShowResult(result, failureCause(reply, ReplyKind::ReadSectorRun));
        success = result.success;
    }
    EndOperation(success);
}
