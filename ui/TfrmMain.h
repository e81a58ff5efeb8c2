#pragma once

#include "link/DeviceAccess.h"
#include "ui/operations/OperationRequest.h"
#include "ui/operations/OperationResult.h"
#include "ui/operations/ReaderController.h"
#include "ui/operations/Tone.h"
#include "ui_TfrmMain.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class QCloseEvent;
class QLineEdit;
class QMenu;
class QPushButton;
class QShowEvent;

namespace kavrel::ui {

// The operator's one window. The controls and their places come from
// TfrmMain.ui; each button's handler reads its inputs inside the frame that
// every operation shares and hands them to the reader's controller, which
// runs the operation off the window's thread; the window shows what comes
// back, sounds the tone and leaves the busy state.
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(operations::Tone &tone, link::DeviceAccess devices = {}, QWidget *parent = nullptr);

    // The reader as the window drives it: the COM port its operations open,
    // the port it holds, the settings read at start-up.
    const operations::ReaderController &controller() const { return controller_; }

signals:
    // An operation has left the busy state (after its tone).
    void operationEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void btnLinkClick();
    void btnReadClick();
    void btnWriteClick();
    void btnExitClick();
    void btnKeyClick();
    void btnCardClick();
    void btnPageReadClick();
    void btnMultiSectorClick();
    void cmbSectorCloseUp();
    void cmbPortContextMenu(const QPoint &position);
    void FormCreate();
    void FormClose();

private:
    // Writes (or with no path removes) "Ports/COM<n>"; a write the settings
    // file does not take is shown in a message box and changes nothing.
    bool AssignPortDevice(int portNo, const std::optional<QString> &devicePath);
    // What is shown while an operation runs, and how it ends.
    enum class State { Idle, Working, Sounding };
    enum class Ending { Frame, Link, RunNotSupported };

    // Runs a button's handler only when the button is enabled as the click
    // arrives: an access key animates its click, which comes a moment later,
    // possibly while another operation holds the buttons disabled.
    void connectClick(QPushButton *button, void (TfrmMain::*handler)());
    // false: hourglass, then the eight command buttons disabled;
    // true: the eight enabled, then the arrow.
    void SetCommandButtons(bool enable);
    void ShowHourglass();
    void ShowArrow();
    // Busy state, status list emptied, the result field (if any) emptied,
    // waiting messages let through once.
    void EnterBusy(QLineEdit *resultField);
    // Hands the operation to the controller; its result comes to showResult.
    void run(const operations::OperationRequest &request, Ending ending = Ending::Frame);
    void showResult(const operations::OperationResult &result);
    void leaveBusy();
    void showException(const QString &what);
    void AddLine(const QString &line);
    // The last line added, a failure line, gets the cause as its tooltip; the
    // cause also goes to standard error.
    void ShowFailureCause(const QString &cause);
    // Each item of the port list tells the device it stands for and what
    // the system knows of it.
    void UpdatePortToolTips();
    QByteArray keyText() const;
    std::array<QPushButton *, 6> CardButtons() const;

    Ui::TfrmMain ui_;
    link::DeviceAccess devices_;
    operations::ReaderController controller_;
    State state_ = State::Idle;
    Ending ending_ = Ending::Frame;
    QLineEdit *resultField_ = nullptr;
    QPushButton *startedBy_ = nullptr;
    // The port of the last successful link; its reader's card ID and block
    // stay in their fields until another port is linked.
    int linkedPortNo_ = 0;
    bool closeRequested_ = false;
    bool shownBefore_ = false;
    QPointer<QMenu> portMenu_;
};

} // namespace kavrel::ui
