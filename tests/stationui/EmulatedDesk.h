#pragma once

#include "records/IssueJob.h"
#include "records/Record.h"
#include "records/RecordStore.h"
#include "sim/Card.h"
#include "sim/EmulatorServer.h"
#include "station/StationRecords.h"
#include "stationapp/StationIssue.h"
#include "stationapp/StationJobs.h"
#include "stationui/tiles/StationOptions.h"
#include "tests/station/IssuedCardFacts.h"
#include "tests/support/StoredRecords.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// An issuing desk for the station window: a records store that holds the
// card issuing job badges (IssuedCardFacts.h) of so many rows, the site's
// master key file, and in-process emulated readers whose fields are empty
// until the test lays a card, as an operator does. The readers are links to
// the emulators' devices, named /dev/ttyUSB0, /dev/ttyUSB1, ... on the tiles;
// the links, the key and the store lie in a folder of their own.
class EmulatedDesk {
public:
    EmulatedDesk(int readers, int rows, int baud = 0, const kavrel::sim::ModuleFaults &module = {})
    {
        for (int n = 0; n < readers; ++n) {
            kavrel::sim::EmulatorOptions options;
            options.baud = baud;
            options.module = module;
            servers_.push_back(std::make_unique<kavrel::sim::EmulatorServer>(options));
            started_ = servers_.back()->start() && started_ && QFile::link(servers_.back()->slavePath(), device(n));
            servers_.back()->setCardPresent(false);
        }
        store_ = kavrel::records::StoreUrl::Parse(QStringLiteral("sqlite:") + path("records.sqlite")).value();
        auto store = kavrel::records::RecordStore::Open(store_);
        started_ = started_ && store.ok() && store.value()->createIssueJob(SiteJob(), EmployeeRows(rows)).ok()
            && WriteMasterKeyFile(keyFile());
    }

    bool started() const { return started_ && dir_.isValid(); }
    kavrel::sim::EmulatorServer &reader(int n) { return *servers_.at(std::size_t(n)); }
    void lay(int n, const kavrel::sim::Card &card) { reader(n).putCard(card); }
    void takeAway(int n) { reader(n).setCardPresent(false); }
    // The reader unplugged for good, its name gone with it.
    void unplugReader(int n)
    {
        reader(n).stop();
        QFile::remove(device(n));
    }

    QString path(const QString &name) const { return dir_.filePath(name); }
    QString keyFile() const { return path(QStringLiteral("site.key")); }
    const kavrel::records::StoreUrl &store() const { return store_; }

    // The issuing desk desk-1 on every reader, the job read and its master
    // key with it, as the command line takes them up before the window opens.
    kavrel::stationui::StationOptions options() const
    {
        kavrel::stationui::StationOptions options;
        for (std::size_t n = 0; n < servers_.size(); ++n)
            options.readers.append({QStringLiteral("/dev/ttyUSB%1").arg(n), device(int(n))});
        options.mode = kavrel::config::StationMode::Issue;
        options.issueJob = QStringLiteral("badges");
        options.masterKeyFile = keyFile();
        options.station = QStringLiteral("desk-1");
        options.operatorName = QStringLiteral("ana");
        options.records = store_;
        auto records = kavrel::station::StationRecords::Open(store_, kavrel::stationapp::StationIdentityOf(options));
        if (records.ok()) {
            kavrel::station::StationRecords opened = std::move(records).value();
            auto issue = kavrel::stationapp::PrepareStationIssue(opened, options);
            if (issue.ok())
                options.issue = std::move(issue).value();
        }
        return options;
    }

    // The store's issue records, newest first.
    QList<kavrel::records::Record> records() const { return StoredRecords(store_, kavrel::records::RecordJob::Issue); }

    kavrel::records::RowCounts rows() const
    {
        auto store = kavrel::records::RecordStore::OpenExisting(store_);
        if (!store.ok())
            return {};
        return store.value()->issueJobStatus(QStringLiteral("badges")).valueOr({}).counts;
    }

private:
    QString device(int n) const { return path(QStringLiteral("reader-%1").arg(n)); }

    QTemporaryDir dir_;
    std::vector<std::unique_ptr<kavrel::sim::EmulatorServer>> servers_;
    kavrel::records::StoreUrl store_;
    bool started_ = true;
};
