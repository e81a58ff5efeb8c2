#include "TfrmMain.h"

#include "ComPort.h"
#include "LinkDiagnostics.h"
#include "OperationLog.h"
#include "StatusLines.h"

#include <QCoreApplication>
#include <QGuiApplication>

void TfrmMain::SetCommandButtons(bool enable)
{
    if (!enable)
        ShowHourglass();
    for (QPushButton *button : {btnLink, btnExit, btnPageRead, btnMultiSector, btnCard, btnRead, btnWrite, btnKey})
        button->setEnabled(enable);
    if (enable)
        ShowArrow();
}

void TfrmMain::ShowHourglass()
{
    // One override, however often the busy state is entered.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TfrmMain::ShowArrow()
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void TfrmMain::SoundOutcome(bool success)
{
    tone_.Beep(success ? SuccessToneHz : FailureToneHz, OutcomeToneMs);
}

void TfrmMain::EnterBusy(QLineEdit *resultField)
{
    SetCommandButtons(false);
    lstState->clear();
    if (resultField)
        resultField->clear();
    // Paints the emptied list, the grey buttons and the hourglass before the
    // exchange blocks the thread.
    QCoreApplication::processEvents();
}

bool TfrmMain::OpenPort()
{
    if (OpenComPort(ComPortNo, CommMode))
        return true;
    AddLine(OpenFailureLine(ComPortNo));
    if (const auto failure = LastOpenFailure())
        ShowFailureCause(OpenFailureText(*failure));
    return false;
}

void TfrmMain::AddLine(const QString &line)
{
    lstState->addItem(line);
}

void TfrmMain::ShowFailureCause(const QString &cause)
{
    if (cause.isEmpty() || lstState->count() == 0)
        return;
    lstState->item(lstState->count() - 1)->setToolTip(cause);
    qCWarning(lcOperations).noquote() << QStringLiteral("COM %1:").arg(ComPortNo) << cause;
}

void TfrmMain::EndOperation(bool success)
{
    // Paints the lines before the tone holds the thread.
    QCoreApplication::processEvents();
    SoundOutcome(success);
    SetCommandButtons(true);
}

bool TfrmMain::RunOperation(QLineEdit *resultField, const std::function<bool()> &work)
{
    EnterBusy(resultField);
    bool success = false;
    try {
        success = OpenPort() && work();
    } catch (...) {
        SetCommandButtons(true);
        throw;
    }
    EndOperation(success);
    return success;
}
