#include "sim/EmulatorServer.h"
#include "station/PortProbe.h"
#include "tests/support/EmulatedCard.h"

#include <QTest>

#include <atomic>

using kavrel::link::Cancellation;
using kavrel::sim::EmulatorOptions;
using kavrel::sim::EmulatorServer;
using kavrel::station::PortProbeObserver;
using kavrel::station::PortProbeReport;
using kavrel::station::ProbedDevice;
using kavrel::station::ProbePorts;

namespace {

class HeardDevices : public PortProbeObserver {
public:
    void deviceProbed(const ProbedDevice &device) override { paths.append(device.path); }
    QStringList paths;
};

} // namespace

// The port probe as a job: each device in turn, told as it is done, readers
// told from devices that do not answer as one, and none tried once cancelled.
class PortProbeTest : public QObject {
    Q_OBJECT

private slots:
    void eachDeviceIsProbedInTurnUntilCancelled_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("to the end") << false;
        QTest::newRow("cancelled before the first") << true;
    }
    void eachDeviceIsProbedInTurnUntilCancelled()
    {
        QFETCH(bool, cancelled);
        EmulatorOptions reader;
        reader.identity.serialNumber = "M1000007";
        EmulatorServer first(reader);
        EmulatorOptions silent;
        silent.faults = NoReplies();
        EmulatorServer quiet(silent);
        QVERIFY(first.start() && quiet.start());
        const QStringList devices{first.slavePath(), quiet.slavePath()};

        std::atomic<bool> stop{cancelled};
        HeardDevices heard;
        const PortProbeReport report = ProbePorts(devices, Cancellation(&stop), heard);
        if (cancelled) {
            QVERIFY(report.devices.isEmpty());
            QVERIFY(heard.paths.isEmpty());
            return;
        }
        QCOMPARE(heard.paths, devices);
        QCOMPARE(report.readers(), 1);
        QCOMPARE(report.devices.first().serialNumber, QByteArray("M1000007"));
        QVERIFY2(report.devices.last().problem.startsWith("no reader answered: "),
                 qPrintable(report.devices.last().problem));
    }
};

QTEST_GUILESS_MAIN(PortProbeTest)
#include "tst_port_probe.moc"
