#pragma once

#include "records/Record.h"
#include "records/RecordFilter.h"
#include "records/RecordStore.h"
#include "sim/EmulatorServer.h"
#include "stationui/tiles/StationOptions.h"
#include "tests/support/EmulatedCard.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

// A production line's fixtures for the station window, each an in-process
// emulated reader with its unit plugged in: the unit answers S with its own
// serial number and has its own module faults; plugged out, the reader is
// silent. The readers are named /dev/ttyUSB0, /dev/ttyUSB1, ... on the tiles,
// and the reports and the records store lie in a folder of their own.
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
            started_ = servers_.back()->start() && started_;
        }
        store_ = kavrel::records::StoreUrl::Parse(QStringLiteral("sqlite:") + path("records.sqlite")).value();
    }

    bool started() const { return started_ && dir_.isValid(); }
    kavrel::sim::EmulatorServer &server(int n) { return *servers_.at(std::size_t(n)); }
    void plugOut(int n) { server(n).setFaults(NoReplies()); }
    void plugIn(int n) { server(n).setFaults({}); }

    QString path(const QString &name) const { return dir_.filePath(name); }
    QString jsonLines() const { return path(QStringLiteral("units.jsonl")); }
    QString junit() const { return path(QStringLiteral("units.xml")); }
    const kavrel::records::StoreUrl &store() const { return store_; }

    // The test station bench-3 on every fixture, with both reports and the store.
    kavrel::stationui::StationOptions options() const
    {
        kavrel::stationui::StationOptions options;
        for (std::size_t n = 0; n < servers_.size(); ++n)
            options.readers.append({QStringLiteral("/dev/ttyUSB%1").arg(n), servers_[n]->slavePath()});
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
        auto store = kavrel::records::RecordStore::OpenExisting(store_);
        if (!store.ok())
            return {};
        kavrel::records::RecordFilter filter;
        filter.job = kavrel::records::RecordJob::Selftest;
        return store.value()->list(filter).valueOr({});
    }

private:
    QTemporaryDir dir_;
    std::vector<std::unique_ptr<kavrel::sim::EmulatorServer>> servers_;
    kavrel::records::StoreUrl store_;
    bool started_ = true;
};
