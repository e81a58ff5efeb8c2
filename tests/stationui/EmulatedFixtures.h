#pragma once

#include "records/Record.h"
#include "sim/EmulatorServer.h"
#include "stationui/tiles/StationOptions.h"
#include "tests/support/EmulatedCard.h"
#include "tests/support/StoredRecords.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A production line's fixtures for the station window, each an in-process
// emulated reader with its unit plugged in: the unit answers S with its own
// serial number and has its own module faults; plugged out, the reader is
// silent. The readers are links to the emulators' devices, named
// /dev/ttyUSB0, /dev/ttyUSB1, ... on the tiles, and the links, the reports
// and the records store lie in a folder of their own.
struct EmulatedUnit {
    QByteArray serial;
    kavrel::sim::ModuleFaults module = {};
};

class EmulatedFixtures {
public:
    explicit EmulatedFixtures(const QList<EmulatedUnit> &units, int baud = 0)
    {
        for (const EmulatedUnit &unit : units) {
            kavrel::sim::EmulatorOptions options;
            options.identity.serialNumber = unit.serial;
            options.baud = baud;
            options.module = unit.module;
            servers_.push_back(std::make_unique<kavrel::sim::EmulatorServer>(options));
            started_ = servers_.back()->start() && started_
                && QFile::link(servers_.back()->slavePath(), device(int(servers_.size()) - 1));
        }
        store_ = kavrel::records::StoreUrl::Parse(QStringLiteral("sqlite:") + path("records.sqlite")).value();
    }

    bool started() const { return started_ && dir_.isValid(); }
    kavrel::sim::EmulatorServer &server(int n) { return *servers_.at(std::size_t(n)); }
    void plugOut(int n) { server(n).setFaults(NoReplies()); }
    void plugIn(int n) { server(n).setFaults({}); }
    // The reader unplugged for good: its pseudo-terminal closes, and its
    // name goes, so that no tile opens another program's pseudo-terminal
    // that the system gives the same number.
    void unplugReader(int n)
    {
        server(n).stop();
        QFile::remove(device(n));
    }

    QString path(const QString &name) const { return dir_.filePath(name); }
    QString jsonLines() const { return path(QStringLiteral("units.jsonl")); }
    QString junit() const { return path(QStringLiteral("units.xml")); }
    const kavrel::records::StoreUrl &store() const { return store_; }

    // The test station bench-3 on every fixture, with both reports and the store.
    kavrel::stationui::StationOptions options() const
    {
        kavrel::stationui::StationOptions options;
        for (std::size_t n = 0; n < servers_.size(); ++n)
            options.readers.append({QStringLiteral("/dev/ttyUSB%1").arg(n), device(int(n))});
        options.plan.key = *kavrel::card::Key::FromHex("FFFFFFFFFFFF");
        options.jsonLinesReport = jsonLines();
        options.junitReport = junit();
        options.station = QStringLiteral("bench-3");
        options.operatorName = QStringLiteral("ana");
        options.records = store_;
        return options;
    }

    // The store's selftest records, newest first.
    QList<kavrel::records::Record> records() const
    {
        return StoredRecords(store_, kavrel::records::RecordJob::Selftest);
    }

private:
    // The reader's device: a link to the emulator's pseudo-terminal.
    QString device(int n) const { return path(QStringLiteral("reader-%1").arg(n)); }

    QTemporaryDir dir_;
    std::vector<std::unique_ptr<kavrel::sim::EmulatorServer>> servers_;
    kavrel::records::StoreUrl store_;
    bool started_ = true;
};
