#pragma once

#include "records/Record.h"
#include "records/StoreUrl.h"
#include "station/LineYield.h"
#include "stationui/tiles/RecordReader.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <optional>
#include <thread>

namespace kavrel::stationui {

// Which yield to show.
struct YieldQuery {
    bool issuing = false;
    // The records of the job the tiles run.
    records::RecordJob job = records::RecordJob::Selftest;
    station::YieldPeriod period;
    QString station; // empty: every station of the line
    int retests = 2;
    QString issueJob; // issuing: the card issuing job, whose rows left are read too
};

// The yield of the query's records.
struct YieldFigures {
    YieldQuery query;
    station::TestYield test;
    station::IssueYield issue;
    QDateTime readAt; // UTC
};

// The yield view's reads of the store, without widgets, on a thread of their
// own: the window asks for a refresh and hears of the figures (or why there
// are none) by a queued signal. A refresh asked for while one runs is run
// once that one ends, with the last query.
class YieldController : public QObject {
    Q_OBJECT
public:
    explicit YieldController(records::StoreUrl url, QObject *parent = nullptr);
    // Gives the read in hand up and waits for its thread.
    ~YieldController() override;

    void refresh(const YieldQuery &query);
    bool reading() const { return thread_.joinable(); }

signals:
    void computed(const kavrel::stationui::YieldFigures &figures);
    void failed(const QString &cause);

private:
    void read(const YieldQuery &query);
    void readDone();

    std::atomic<bool> stop_{false};
    RecordReader reader_;
    std::thread thread_;
    std::optional<YieldQuery> pending_;
};

// The start of today, local time, as the default shift start.
QDateTime StartOfToday();

} // namespace kavrel::stationui

Q_DECLARE_METATYPE(kavrel::stationui::YieldFigures)
