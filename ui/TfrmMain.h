#pragma once

#include "config/Settings.h"
#include "link/DeviceAccess.h"
#include "link/ReaderLink.h"
#include "result/Result.h"
#include "ui/Namespace.h"
#include "ui/operations/OperationResult.h"
#include "ui/Tone.h"
#include "ui_TfrmMain.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QCloseEvent;
class QLineEdit;
class QMenu;
class QPushButton;
class QShowEvent;

namespace kavrel::ui {

// The operator's one window. The controls and their places come from
// TfrmMain.ui; each button's handler carries one operation from the click to
// its tone, inside the frame that every operation shares.
class TfrmMain : public QWidget, private Ui::TfrmMain {
    Q_OBJECT
public:
    explicit TfrmMain(Tone &tone, DeviceAccess devices = {}, QWidget *parent = nullptr);

    // The port the operations open: the remembered one at start, then the
    // one Link device last tried.
    int ComPortNo = 1;
    // The settings file as read at start-up.
    OperatorSettings Settings;

    // Working fields of the card operations; each operation sets a field
    // before it reads it, so nothing passes from one run to the next.
    int SectorNo = 0;
    int SectorCount = 0;
    int BlockNo = 0;
    QByteArray AddrText;  // block address, or the sector for the sector reads
    QByteArray CountText; // sector count of a multi-sector read
    QByteArray DataText;  // card ID or block taken from the last accepted reply

    // false: hourglass, then the eight command buttons disabled;
    // true: the eight enabled, then the arrow.
    void SetCommandButtons(bool enable);
    // Stores ComPortNo as the port of the last successful link.
    void SavePortNo();

    // The frame of an operation, in the order the operations call it.
    // Busy state, status list emptied, the result field (if any) emptied,
    // waiting messages let through once.
    void EnterBusy(QLineEdit *resultField);
    // Opens ComPortNo; when it does not open, the line
    // "Open COM Port [ n ] Error!" is added. The port open for ComPortNo is
    // kept as it is.
    bool OpenPort();
    // Opens ComPortNo's device, closing another port first; refused with the
    // cause for the operator.
    Check OpenComPort();
    // The COM port the link holds open, 0 when none; the device it was
    // opened as, empty when none.
    int OpenPortNo() const { return linkPortNo_; }
    const QString &OpenDevicePath() const { return link_.devicePath(); }
    void AddLine(const QString &line);
    // Waiting messages let through once, one tone for the outcome, busy
    // state left.
    void EndOperation(bool success);
    // The whole frame around work, which runs only when the port opened and
    // returns the outcome. An exception from work leaves the busy state and
    // goes on to the caller.
    bool RunOperation(QLineEdit *resultField, const std::function<bool()> &work);

    // The six buttons a successful link enables, in the order it enables them.
    std::array<QPushButton *, 6> CardButtons() const;

    // The last line added, a failure line, gets the cause as its tooltip; the
    // cause also goes to standard error.
    void ShowFailureCause(const QString &cause);

    // Each item of the port list tells the device it stands for and what
    // the system knows of it.
    void UpdatePortToolTips();
    // Writes (or with no path removes) "Ports/COM<n>"; a write the settings
    // file does not take is shown in a message box and changes nothing.
    bool AssignPortDevice(int portNo, const std::optional<QString> &devicePath);

public slots:
    void btnLinkClick();
    void btnReadClick();
    void btnWriteClick();
    void btnExitClick();
    void btnKeyClick();
    void btnCardClick();
    void btnPageReadClick();
    void btnMultiSectorClick();
    void cmbSectorCloseUp();
    void FormCreate();
    void FormClose();
    void cmbPortContextMenu(const QPoint &position);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Runs a button's handler only when the button is enabled as the click
    // arrives: an access key animates its click, which comes a moment later,
    // possibly while another operation holds the buttons disabled.
    void connectClick(QPushButton *button, void (TfrmMain::*handler)());
    void ShowHourglass();
    void ShowArrow();
    void SoundOutcome(bool success);
    void TakeBlockAddress();
    // The result's lines; a failure's last line gets the cause.
    void ShowResult(const OperationResult &result, const QString &cause);

    Tone &tone_;
    DeviceAccess devices_;
    // The reader's line, and the COM port it was opened as (0 when closed).
    ReaderLink link_;
    int linkPortNo_ = 0;
    bool shownBefore_ = false;
    bool busy_ = false;
    QPointer<QMenu> portMenu_;
};

} // namespace kavrel::ui
