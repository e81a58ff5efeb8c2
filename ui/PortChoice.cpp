#include "ui/TfrmMain.h"

#include "config/ComPorts.h"
#include "config/Settings.h"
#include "link/SerialDevices.h"
#include "ui/ErrorBox.h"
#include "ui/PortToolTips.h"

#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

using kavrel::config::ComPortDevice;
using kavrel::config::PortPathSetting;
using kavrel::config::RemovePortPathSetting;
using kavrel::config::SetPortPathSetting;
using kavrel::config::SettingsFilePath;
using kavrel::link::PresentSerialDevices;
using kavrel::link::SerialDevice;

namespace kavrel::ui {

void TfrmMain::UpdatePortToolTips()
{
    const QList<SerialDevice> present = PresentSerialDevices(devices_.byIdFolder);
    for (int index = 0; index < ui_.cmbPort->count(); ++index) {
        const int portNo = index + 1;
        const QString path = ComPortDevice(portNo);
        const QFileInfo file(path);
        const QString target = file.canonicalFilePath();
        std::optional<SerialDevice> device;
        for (const SerialDevice &candidate : present) {
            if (QFileInfo(candidate.path).canonicalFilePath() == target)
                device = candidate;
        }
        ui_.cmbPort->setItemData(index, PortToolTip(portNo, path, file.exists(), target, device), Qt::ToolTipRole);
    }
    ui_.cmbPort->setToolTip(PortListToolTip(SettingsFilePath()));
}

bool TfrmMain::AssignPortDevice(int portNo, const std::optional<QString> &devicePath)
{
    const bool written = devicePath ? SetPortPathSetting(portNo, *devicePath) : RemovePortPathSetting(portNo);
    if (!written) {
        QMessageBox::warning(this, ApplicationTitle,
                             QStringLiteral("The device of COM %1 was not changed: the settings file %2 cannot be "
                                            "written. Make its folder writable, then try again.")
                                 .arg(portNo)
                                 .arg(SettingsFilePath()));
    }
    UpdatePortToolTips();
    return written;
}

// A choice is written at once and takes effect at the next Link device, which
// opens the port afresh when its device changed; until then the card
// operations keep the port of the last link.
void TfrmMain::cmbPortContextMenu(const QPoint &position)
{
    delete portMenu_;
    portMenu_ = new QMenu(this);
    portMenu_->setObjectName("mnuPort");
    portMenu_->setAttribute(Qt::WA_DeleteOnClose);

    const int portNo = ui_.cmbPort->currentIndex() + 1;
    if (portNo < 1) {
        portMenu_->addAction(QStringLiteral("Pick a COM port first"))->setEnabled(false);
    } else {
        QMenu *assign = portMenu_->addMenu(QStringLiteral("Assign a device to COM %1").arg(portNo));
        assign->setObjectName("mnuAssignPort");
        const QList<SerialDevice> present = PresentSerialDevices(devices_.byIdFolder);
        for (const SerialDevice &device : present) {
            // The stable name first: it survives re-plugging.
            for (const QString &name : {device.byIdPath, device.path}) {
                if (name.isEmpty())
                    continue;
                connect(assign->addAction(DeviceChoiceText(name, device)), &QAction::triggered, this,
                        Guarded([this, portNo, name] { AssignPortDevice(portNo, name); }));
            }
        }
        if (present.isEmpty())
            assign->addAction(QStringLiteral("No serial device found"))->setEnabled(false);

        QAction *useDefault
            = portMenu_->addAction(QStringLiteral("Use the default device (/dev/ttyS%1)").arg(portNo - 1));
        useDefault->setEnabled(!PortPathSetting(portNo).isEmpty());
        connect(useDefault, &QAction::triggered, this,
                Guarded([this, portNo] { AssignPortDevice(portNo, std::nullopt); }));
    }
    portMenu_->popup(ui_.cmbPort->mapToGlobal(position));
}

} // namespace kavrel::ui
