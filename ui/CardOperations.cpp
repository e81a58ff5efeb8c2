#include "ui/Namespace.h"
#include "ui/TfrmMain.h"

#include "card/CardGeometry.h"
#include "card/HexText.h"
#include "link/LinkDiagnostics.h"
#include "protocol/Fields.h"
#include "reader/ReaderSession.h"
#include "ui/operations/Addressing.h"
#include "ui/operations/CardDecisions.h"
#include "ui/operations/LinkDecisions.h"
#include "ui/operations/SectorDecisions.h"
#include "ui/operations/StatusLines.h"

#include <QCoreApplication>

namespace kavrel::ui {

namespace {

// Why an answer did not do, in the session's words, with the reply's frame
// beside a refused reply.
template <typename T>
QString failureCause(const ReaderAnswer<T> &answer)
{
    if (answer.ok() || answer.failedWith(FailureKind::Exchange))
        return answer.message();
    return answer.message() + QStringLiteral(" Reply: ") + FrameBytesText(answer.reply.text);
}

// Keys and data go on the wire as the 8-bit text the field holds.
QByteArray textOf(const QLineEdit *field)
{
    return field->text().toLatin1();
}

// Each operation is one exchange (Link two) on the port as it stands, as the
// window has always worked.
ReaderSession windowSession(ReaderLink &link)
{
    return ReaderSession(link, ReaderSession::LineCare::AsIs);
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
    bool linked = false;
    QString cause;
    if (const Check opened = OpenComPort(); !opened.ok()) {
        cause = opened.message();
    } else {
        AddLine(LinkPortLine(ComPortNo));
        ReaderSession session = windowSession(link_);
        const auto serial = session.serialNumber();
        if (const auto serialLines = SerialNumberLines(ComPortNo, serial.reply)) {
            for (const QString &line : *serialLines)
                AddLine(line);
            if (const auto versionLine = VersionLine(session.version().reply))
                AddLine(*versionLine);
            for (QPushButton *button : CardButtons())
                button->setEnabled(true);
            linked = true;
            SavePortNo();
        } else {
            cause = failureCause(serial);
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
        const auto id = windowSession(link_).cardId();
        const OperationResult result = CardIdOutcome(id.reply);
        ShowResult(result, failureCause(id));
        edID->setText(QString::fromLatin1(result.dataText));
        return result.success;
    });
}

void TfrmMain::btnReadClick()
{
    RunOperation(edRead, [this] {
        TakeBlockAddress();
        const auto read = windowSession(link_).readBlock(textOf(edKey), BlockAddress(SectorNo, BlockNo));
        const OperationResult result = ReadBlockOutcome(read.reply);
        ShowResult(result, failureCause(read));
        edRead->setText(QString::fromLatin1(result.dataText));
        return result.success;
    });
}

void TfrmMain::btnWriteClick()
{
    EnterBusy(nullptr);
    TakeBlockAddress();
    if (const Check fields = CheckWriteBlockFields(textOf(edKey), textOf(edWrite), IsTrailerBlock(SectorNo, BlockNo));
        !fields.ok()) {
        AddLine(fields.message());
        EndOperation(false);
        return;
    }
    bool success = false;
    if (OpenPort()) {
        // A trailer write has the same body as a block write; its echo is
        // judged on what the card reads back.
        const bool trailer = IsTrailerBlock(SectorNo, BlockNo);
        const QByteArray data = textOf(edWrite);
        ReaderSession session = windowSession(link_);
        const auto written = trailer ? session.writeTrailer(textOf(edKey), SectorNo, data.left(KeyDigits), data.mid(KeyDigits))
                                     : session.writeBlock(textOf(edKey), BlockAddress(SectorNo, BlockNo), data);
        // The echo is compared with the field as it stands now.
        const OperationResult result = WriteBlockOutcome(written.reply, textOf(edWrite), trailer);
        ShowResult(result, failureCause(written));
        success = result.success;
    }
    EndOperation(success);
}

// Write sector key reads its fields before it opens the port.
void TfrmMain::btnKeyClick()
{
    EnterBusy(nullptr);
    SectorNo = ListNumber(cmbKeyAddr->currentText());
    AddrText = AddressText(TrailerBlock(SectorNo));
    const QByteArray newKey = textOf(edWKey);
    const QByteArray key = textOf(edKey);
    const QByteArray tail = Settings.trailerTail.toLatin1();
    if (const Check fields = CheckWriteKeyFields(key, newKey, tail); !fields.ok()) {
        AddLine(fields.message());
        EndOperation(false);
        return;
    }
    bool success = false;
    if (OpenPort()) {
        const auto written = windowSession(link_).writeTrailer(key, SectorNo, newKey, tail);
        const OperationResult result = WriteKeyOutcome(written.reply, tail, newKey);
        ShowResult(result, failureCause(written));
        success = result.success;
    }
    EndOperation(success);
}

void TfrmMain::btnPageReadClick()
{
    RunOperation(nullptr, [this] {
        SectorNo = ListNumber(cmbStart->currentText());
        AddrText = AddressText(SectorNo);
        const auto read = windowSession(link_).readSector(textOf(edKey), SectorNo);
        const OperationResult result = ReadSectorOutcome(read.reply, SectorNo);
        ShowResult(result, failureCause(read));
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
        const auto read = windowSession(link_).readSectorRun(textOf(edKey), SectorNo, SectorCount);
        const OperationResult result = SectorRunOutcome(read.reply, SectorNo);
        ShowResult(result, failureCause(read));
        success = result.success;
    }
    EndOperation(success);
}

} // namespace kavrel::ui
