// The station window on four scripted readers, for what reads it from
// outside: three units pass and the third reader's fails its write step.
// With --screenshot FILE it saves the window once the verdicts are in and
// ends, with the yield of a shift in a store of its own; else it runs until
// it is closed or sent SIGTERM.
#include "records/RecordStore.h"
#include "stationui/StationWindow.h"
#include "tests/stationui/ScriptedJob.h"
#include "ui/CloseOnSignals.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

using kavrel::link::Cancellation;
using kavrel::records::Record;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::records::RecordStore;
using kavrel::records::StoreUrl;
using kavrel::selftest::StepName;
using kavrel::stationui::StationOptions;
using kavrel::stationui::StationReader;
using kavrel::stationui::StationWindow;
using kavrel::stationui::TileEvents;
using kavrel::ui::CloseOnSignals;

namespace {

// Forty units since the shift began, a few failing, some of those retested.
StoreUrl shiftStore(const QTemporaryDir &dir)
{
    const StoreUrl url
        = StoreUrl::Parse(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("records.sqlite"))).value();
    QList<Record> records;
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QStringList failing{"detect", "detect", "write", "detect", "timing", "read"};
    for (int i = 0; i < 40; ++i) {
        Record record;
        record.job = RecordJob::Selftest;
        record.readerSerial = QStringLiteral("M10%1").arg(i, 5, 10, QLatin1Char('0'));
        record.readerVersion = QStringLiteral("KAVREL-M1 SIM1.0");
        record.station = QStringLiteral("bench-3");
        record.operatorName = QStringLiteral("ana");
        record.toolVersion = QStringLiteral("0.1");
        record.startedAt = start.addSecs(i * 80);
        record.endedAt = record.startedAt.addSecs(2);
        record.outcome = i % 7 == 3 ? RecordOutcome::Failed : RecordOutcome::Success;
        record.failedStep = record.outcome == RecordOutcome::Failed ? failing[(i / 7) % failing.size()] : QString();
        records.append(record);
        if (i % 14 == 3) {
            record.startedAt = record.startedAt.addSecs(40);
            record.endedAt = record.startedAt.addSecs(2);
            record.outcome = RecordOutcome::Success;
            record.failedStep.clear();
            records.append(record);
        }
    }
    if (auto store = RecordStore::Open(url); store.ok())
        (void)store.value()->insertMany(records);
    return url;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype shot = arguments.indexOf(QStringLiteral("--screenshot"));

    StationOptions options;
    for (int i = 0; i < 4; ++i) {
        const QString device = QStringLiteral("/dev/ttyUSB%1").arg(i);
        options.readers.append(StationReader{device, device});
    }
    options.station = QStringLiteral("bench-3");
    const QTemporaryDir storeDir;
    if (shot > 0)
        options.records = shiftStore(storeDir);
    ScriptedTiles scripted{[](int n) {
                               return Script([n](const Cancellation &, TileEvents &events, JobWatch &) {
                                   TestUnit(events, QStringLiteral("M100000%1").arg(n + 1),
                                            n == 2 ? FailedAt(StepName::Write, "pattern read back 15/16 bytes", "16/16")
                                                   : Passed());
                               });
                           },
                           {},
                           {}};
    StationWindow window(options, scripted.factory());
    CloseOnSignals closeOnSignals(window);
    window.resize(1280, 640);
    window.show();
    window.startAll();
    if (shot > 0 && shot + 1 < arguments.size()) {
        QTimer::singleShot(1500, &window, [&window, file = arguments[shot + 1]] {
            window.grab().save(file);
            window.close();
        });
    }
    return QApplication::exec();
}
