#include "ui/Namespace.h"
#include "ui/TfrmMain.h"

#include "config/ComPorts.h"
#include "ui/OperationLog.h"
#include "ui/operations/StatusLines.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace kavrel::ui {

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
    if (link_.isOpen() && linkPortNo_ == ComPortNo)
        return true;
    const Check opened = OpenComPort();
    if (opened.ok())
        return true;
    AddLine(OpenFailureLine(ComPortNo));
    ShowFailureCause(opened.message());
    return false;
}

Check TfrmMain::OpenComPort()
{
    if (ComPortNo < 1) {
        link_.close();
        linkPortNo_ = 0;
        return Refused(QStringLiteral("No COM port is chosen in the list; choose the reader's port, then link again."));
    }
    const auto failure = link_.open(ComPortDevice(ComPortNo));
    linkPortNo_ = failure ? 0 : ComPortNo;
    if (failure)
        return Failure{FailureKind::Port, OpenFailureText(*failure)};
    return {};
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

} // namespace kavrel::ui
