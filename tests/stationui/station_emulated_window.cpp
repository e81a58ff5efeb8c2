// The station window on four emulated readers, for what reads it from
// outside: each unit passes but the third reader's, whose write to block 4
// does not take, so it fails its write step. The records store holds an
// earlier hour of the shift. With --screenshot FILE it saves the window once
// the four verdicts and the yield are in, and ends; else it runs until it is
// closed or sent SIGTERM.
#include "stationapp/StationJobs.h"
#include "stationui/StationWindow.h"
#include "tests/stationui/EmulatedFixtures.h"
#include "ui/CloseOnSignals.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>

using kavrel::records::Record;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::records::RecordStore;
using kavrel::sim::ModuleFaults;
using kavrel::stationapp::MakeTileSetup;
using kavrel::stationui::StationWindow;
using kavrel::stationui::TileController;
using kavrel::stationui::TileVerdict;
using kavrel::ui::CloseOnSignals;

namespace {

// Forty units in the hour before, a few failing, some of those retested.
QList<Record> earlierInTheShift()
{
    QList<Record> records;
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QStringList failing{"detect", "detect", "write", "detect", "timing", "read"};
    for (int i = 0; i < 40; ++i) {
        Record record;
        record.job = RecordJob::Selftest;
        record.readerSerial = QStringLiteral("M09%1").arg(i, 5, 10, QLatin1Char('0'));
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
    return records;
}

ModuleFaults droppedWrite()
{
    ModuleFaults faults;
    faults.droppedWriteBlocks = {4};
    return faults;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype shot = arguments.indexOf(QStringLiteral("--screenshot"));

    EmulatedFixtures fixtures({{"M1000001"}, {"M1000002"}, {"M1000003", droppedWrite()}, {"M1000004"}}, 115200);
    if (!fixtures.started())
        return 1;
    if (auto store = RecordStore::Open(fixtures.store());
        !store.ok() || !store.value()->insertMany(earlierInTheShift()).ok())
        return 1;
    StationWindow window(fixtures.options(), MakeTileSetup);
    CloseOnSignals closeOnSignals(window);
    window.findChild<QWidget *>("since")->setProperty("dateTime", QDateTime::currentDateTime().addSecs(-3700));
    window.resize(1280, 640);
    window.show();
    window.startAll();
    QTimer verdicts;
    if (shot > 0 && shot + 1 < arguments.size()) {
        QObject::connect(&verdicts, &QTimer::timeout, &window, [&window, &verdicts, file = arguments[shot + 1]] {
            const auto &tiles = window.tiles();
            if (!std::all_of(tiles.cbegin(), tiles.cend(),
                             [](const TileController *tile) { return tile->state().verdict != TileVerdict::None; }))
                return;
            verdicts.stop();
            // The yield is read again once the last unit ends.
            QTimer::singleShot(1000, &window, [&window, file] {
                window.grab().save(file);
                window.close();
            });
        });
        verdicts.start(100);
    }
    return QApplication::exec();
}
