#include "ui/TfrmMain.h"

#include "ui/ErrorBox.h"
#include "ui/OperationLog.h"
#include "ui/operations/StatusLines.h"

#include <QCoreApplication>
#include <QGuiApplication>

using kavrel::operations::OperationRequest;
using kavrel::operations::OperationResult;
using kavrel::operations::RunNotSupportedLine;

namespace kavrel::ui {

void TfrmMain::SetCommandButtons(bool enable)
{
    if (!enable)
        ShowHourglass();
    for (QPushButton *button : {ui_.btnLink, ui_.btnExit, ui_.btnPageRead, ui_.btnMultiSector, ui_.btnCard, ui_.btnRead,
                                ui_.btnWrite, ui_.btnKey})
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

void TfrmMain::EnterBusy(QLineEdit *resultField)
{
    state_ = State::Working;
    SetCommandButtons(false);
    ui_.lstState->clear();
    resultField_ = resultField;
    if (resultField)
        resultField->clear();
    // Paints the emptied list, the grey buttons and the hourglass.
    QCoreApplication::processEvents();
}

void TfrmMain::run(const OperationRequest &request, Ending ending)
{
    ending_ = ending;
    if (!controller_.start(request))
        leaveBusy();
}

void TfrmMain::showResult(const OperationResult &result)
{
    for (const QString &line : result.lines)
        AddLine(line);
    if (resultField_)
        resultField_->setText(QString::fromLatin1(result.dataText));
    if (!result.success)
        ShowFailureCause(result.cause);
    if (ending_ == Ending::Link) {
        // Another reader's card and block are no longer the one in the field.
        if (result.success && controller_.ComPortNo() != linkedPortNo_) {
            ui_.edID->clear();
            ui_.edRead->clear();
        }
        if (result.success)
            linkedPortNo_ = controller_.ComPortNo();
        for (QPushButton *button : CardButtons())
            button->setEnabled(result.success);
    }
    if (closeRequested_) {
        leaveBusy();
        return;
    }
    state_ = State::Sounding;
    // Paints the lines before the tone.
    QCoreApplication::processEvents();
    controller_.soundOutcome(result.success);
}

void TfrmMain::leaveBusy()
{
    switch (ending_) {
    case Ending::Link:
        // The six card buttons stay as the link left them.
        ui_.btnLink->setEnabled(true);
        ui_.btnExit->setEnabled(true);
        ShowArrow();
        break;
    case Ending::RunNotSupported:
        // A run beyond sector 31 sounds its tone before its line.
        AddLine(RunNotSupportedLine);
        SetCommandButtons(true);
        break;
    case Ending::Frame:
        SetCommandButtons(true);
        break;
    }
    state_ = State::Idle;
    // Disabling the buttons moved the focus away; it goes back to the button
    // that started the operation.
    if (startedBy_ && startedBy_->isEnabled() && isVisible())
        startedBy_->setFocus(Qt::OtherFocusReason);
    emit operationEnded();
    if (closeRequested_)
        close();
}

void TfrmMain::showException(const QString &what)
{
    SetCommandButtons(true);
    state_ = State::Idle;
    ShowException(what);
    emit operationEnded();
    if (closeRequested_)
        close();
}

void TfrmMain::AddLine(const QString &line)
{
    ui_.lstState->addItem(line);
}

void TfrmMain::ShowFailureCause(const QString &cause)
{
    if (cause.isEmpty() || ui_.lstState->count() == 0)
        return;
    ui_.lstState->item(ui_.lstState->count() - 1)->setToolTip(cause);
    qCWarning(lcOperations).noquote() << QStringLiteral("COM %1:").arg(controller_.ComPortNo()) << cause;
}

} // namespace kavrel::ui
