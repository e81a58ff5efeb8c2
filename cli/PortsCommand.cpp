#include "cli/Interruption.h"
#include "cli/MistypedName.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/Subcommands.h"
#include "cli/WholeNumber.h"
#include "config/ComPorts.h"
#include "config/Settings.h"
#include "files/CanonicalPath.h"
#include "link/PortUrl.h"
#include "link/SerialDevices.h"
#include "result/ExitStatus.h"
#include "result/PrintableText.h"
#include "station/PortProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

using kavrel::config::ComPortDevice;
using kavrel::config::ComPortRange;
using kavrel::config::ComPortsOfDevice;
using kavrel::config::LastComPort;
using kavrel::config::PortPathSetting;
using kavrel::config::RemovePortPathSetting;
using kavrel::config::SetPortPathSetting;
using kavrel::config::SettingsFilePath;
using kavrel::files::CanonicalPath;
using kavrel::link::IsPortUrl;
using kavrel::link::ParsedPortUrl;
using kavrel::link::ParsePortUrl;
using kavrel::link::PortUrlSummary;
using kavrel::link::PresentSerialDevices;
using kavrel::link::SerialDevice;
using kavrel::result::Check;
using kavrel::result::FailureKind;
using kavrel::result::PrintableBytes;
using kavrel::result::PrintableText;
using kavrel::result::Refused;
using kavrel::station::PortProbeObserver;
using kavrel::station::ProbeCandidates;
using kavrel::station::ProbedDevice;
using kavrel::station::ProbePorts;

namespace kavrel::cli {

namespace {

struct PortsOptions {
    bool probe = false;
    std::vector<std::string> devices;
    const CLI::App *command = nullptr; // for the names of its subcommands
};

struct AssignOptions {
    int portNo = 0;
    std::string path;
};

struct ClearOptions {
    int portNo = 0;
};

QString idText(const std::optional<quint16> &id)
{
    return id ? QStringLiteral("%1").arg(*id, 4, 16, QLatin1Char('0')) : QString();
}

QString comText(const QList<int> &numbers)
{
    QStringList com;
    for (int n : numbers)
        com.append(QStringLiteral("COM%1").arg(n));
    return com.join(' ');
}

// Each device's line as the probe is done with it, and its entry in --json.
class ProbeLines : public PortProbeObserver {
public:
    explicit ProbeLines(Output &out)
        : out_(out)
    {}

    void deviceProbed(const ProbedDevice &device) override
    {
        const QList<int> com = ComPortsOfDevice(device.path);
        const QString mapping = com.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(comText(com));
        QJsonArray comNumbers;
        for (int n : com)
            comNumbers.append(n);
        QJsonObject entry{{"path", device.path}, {"com", comNumbers}, {"reader", bool(device.serialNumber)}};
        if (device.serialNumber) {
            entry["serialNumber"] = QString::fromLatin1(*device.serialNumber);
            entry["version"] = device.version.isEmpty() ? QJsonValue() : QString::fromLatin1(device.version);
            out_.line(QStringLiteral("%1%2: KAVREL-M1 reader, S/N %3%4")
                          .arg(device.path, mapping, PrintableBytes(*device.serialNumber),
                               device.version.isEmpty()
                                   ? QString()
                                   : QStringLiteral(", version ") + PrintableBytes(device.version)));
        } else {
            entry["problem"] = device.problem;
            out_.line(QStringLiteral("%1%2: %3").arg(device.path, mapping, device.problem));
        }
        probed.append(entry);
    }

    QJsonArray probed;

private:
    Output &out_;
};

// Tries each device as a reader and lists what answered; done when at least
// one reader answered.
Check runProbe(const PortsOptions &options, Output &out)
{
    QStringList candidates;
    for (const std::string &device : options.devices)
        candidates.append(CommandLineDevicePath(QString::fromStdString(device)));
    if (candidates.isEmpty()) {
        QStringList mapped;
        for (int n = 1; n <= LastComPort; ++n)
            mapped.append(PortPathSetting(n));
        candidates = ProbeCandidates(mapped, PresentSerialDevices());
    }
    WatchInterruption();
    ProbeLines lines(out);
    const int readers = ProbePorts(candidates, InterruptionCancellation(), lines).readers();
    out.set("probed", lines.probed);
    out.set("readers", readers);
    if (candidates.isEmpty())
        out.line(QStringLiteral("no serial devices found; plug in the reader's adapter or name its device"));
    if (readers == 0)
        return Said(FailureKind::Incomplete);
    out.line(QStringLiteral("%1 reader%2 found; map one to a COM port with: kavrel-m1-cli ports assign N PATH")
                 .arg(readers)
                 .arg(readers == 1 ? "" : "s"));
    return {};
}

Check runPorts(const PortsOptions &options, const CommonOptions &, Output &out)
{
    if (options.probe)
        return runProbe(options, out);
    if (!options.devices.empty()) {
        const auto mistyped = NearSubcommandMessage(*options.command, options.devices.front());
        return Refused(mistyped ? QString::fromStdString(*mistyped) + "; see --help"
                                : QStringLiteral("devices are named only with --probe"));
    }
    QJsonArray devices;
    const QList<SerialDevice> present = PresentSerialDevices();
    for (const SerialDevice &device : present) {
        QJsonArray comNumbers;
        for (int n : ComPortsOfDevice(device.path))
            comNumbers.append(n);
        const QString com = comText(ComPortsOfDevice(device.path));
        const QString usb = device.vendorId ? idText(device.vendorId) + ':' + idText(device.productId) : QString();
        out.line(QStringLiteral("%1%2").arg(device.path, com.isEmpty() ? QString() : "  " + com));
        for (const auto &[label, value] : {std::pair{"by-id", device.byIdPath},
                                           {"description", device.description},
                                           {"maker", device.manufacturer},
                                           {"usb", usb},
                                           {"serial number", device.serialNumber}})
            if (!value.isEmpty())
                // A USB device names itself, in any characters it likes.
                out.line(QStringLiteral("    %1: %2").arg(QString::fromLatin1(label), PrintableText(value)));
        devices.append(QJsonObject{{"path", device.path},
                                   {"byId", device.byIdPath},
                                   {"description", device.description},
                                   {"manufacturer", device.manufacturer},
                                   {"vendorId", idText(device.vendorId)},
                                   {"productId", idText(device.productId)},
                                   {"serialNumber", device.serialNumber},
                                   {"com", comNumbers}});
    }
    if (present.isEmpty())
        out.line(QStringLiteral("no serial devices found"));
    QJsonArray assigned;
    for (int n = 1; n <= LastComPort; ++n) {
        const QString path = PortPathSetting(n);
        if (path.isEmpty())
            continue;
        if (IsPortUrl(path)) {
            // Nothing is connected to list the ports; the probe does that.
            out.line(QStringLiteral("COM%1 = %2 (%3)").arg(n).arg(path, PortUrlSummary(path)));
            QJsonObject entry{{"com", n}, {"path", path}};
            if (const auto url = ParsePortUrl(path).url) {
                entry["host"] = url->host;
                entry["port"] = url->port;
            }
            assigned.append(entry);
            continue;
        }
        const bool there = QFileInfo::exists(path);
        out.line(
            QStringLiteral("COM%1 = %2%3").arg(n).arg(path, there ? QString() : QStringLiteral(" (no such device)")));
        assigned.append(QJsonObject{{"com", n}, {"path", path}, {"present", there}});
    }
    out.set("devices", devices);
    out.set("assigned", assigned);
    return {};
}

Check runAssign(const AssignOptions &options, const CommonOptions &, Output &out)
{
    QString path = QString::fromStdString(options.path);
    if (IsPortUrl(path)) {
        const ParsedPortUrl url = ParsePortUrl(path);
        if (!url.url) {
            return Refused(url.problem);
        }
        path = PortUrlText(*url.url);
    } else if (!QDir::isAbsolutePath(path)) {
        return Refused(QStringLiteral("\"%1\" is not an absolute device path such as /dev/ttyUSB0, nor a URL such as "
                                      "rfc2217://HOST:PORT")
                           .arg(path));
    }
    if (!IsPortUrl(path) && !QFileInfo::exists(path))
        out.warning(
            QStringLiteral("%1 does not exist now; COM%2 will not open until it does").arg(path).arg(options.portNo));
    if (!SetPortPathSetting(options.portNo, path)) {
        return Refused(
            QStringLiteral("%1: the settings file did not take Ports/COM%2; check that its folder is writable")
                .arg(SettingsFilePath())
                .arg(options.portNo));
    }
    out.set("com", options.portNo);
    out.set("path", path);
    out.line(QStringLiteral("COM%1 = %2").arg(options.portNo).arg(path));
    return {};
}

Check runClear(const ClearOptions &options, const CommonOptions &, Output &out)
{
    if (!RemovePortPathSetting(options.portNo)) {
        return Refused(
            QStringLiteral("%1: the settings file did not drop Ports/COM%2; check that its folder is writable")
                .arg(SettingsFilePath())
                .arg(options.portNo));
    }
    out.set("com", options.portNo);
    out.set("path", ComPortDevice(options.portNo));
    out.line(QStringLiteral("COM%1 = %2 (the default)").arg(options.portNo).arg(ComPortDevice(options.portNo)));
    return {};
}

} // namespace

void SetupPortsCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<PortsOptions>();
    auto *ports = app.add_subcommand("ports",
                                     "list the serial devices present (path, /dev/serial/by-id name, "
                                     "description, maker, USB vendor:product, serial number) and the COM "
                                     "numbers mapped to them");
    options->command = ports;
    ports->add_flag("--probe", options->probe,
                    "ask each device (the COM ports' devices and the serial devices present, or DEVICE...) for a "
                    "reader's serial number and version");
    ports->add_option("DEVICE", options->devices,
                      "devices or URLs (tcp://HOST:PORT, rfc2217://HOST:PORT) to probe instead of the usual ones");
    ports->footer(R"(Examples:
  kavrel-m1-cli ports --probe
  kavrel-m1-cli ports assign 3 /dev/serial/by-id/usb-reader
  kavrel-m1-cli ports assign 4 rfc2217://192.168.1.20:7001
  kavrel-m1-cli ports --probe tcp://192.168.1.20:7000
  kavrel-m1-cli ports clear 3)");
    ChooseOnCallback(ports, run, options, runPorts);

    auto assignOptions = std::make_shared<AssignOptions>();
    auto *assign = ports->add_subcommand("assign", "make COM port N the device PATH (the setting Ports/COM<N>)");
    const std::string portNumber = "COM port number " + ComPortRange().toStdString();
    assign->add_option("N", assignOptions->portNo, portNumber)->required()->check(WholeNumber("N", 1, LastComPort));
    assign
        ->add_option("PATH", assignOptions->path,
                     "device path, best a /dev/serial/by-id name, or a reader served by ser2net: "
                     "tcp://HOST:PORT or rfc2217://HOST:PORT")
        ->required();
    ChooseOnCallback(assign, run, assignOptions, runAssign);

    auto clearOptions = std::make_shared<ClearOptions>();
    auto *clear = ports->add_subcommand("clear", "give COM port N back its default device /dev/ttyS<N-1>");
    clear->add_option("N", clearOptions->portNo, portNumber)->required()->check(WholeNumber("N", 1, LastComPort));
    ChooseOnCallback(clear, run, clearOptions, runClear);
}

} // namespace kavrel::cli
