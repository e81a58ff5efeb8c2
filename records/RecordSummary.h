#pragma once

#include "records/Record.h"

#include <QList>
#include <QSet>
#include <QString>

#include <map>
#include <tuple>
#include <vector>

namespace kavrel::records {

// One station's jobs of one kind and outcome: how many cards they were done
// on, how many jobs, and the median time a job took.
struct SummaryRow {
    QString station;
    RecordJob job = RecordJob::Restore;
    RecordOutcome outcome = RecordOutcome::Success;
    qint64 cards = 0; // told apart by their UID; a selftest's units by their serial number
    qint64 jobs = 0;
    double medianSeconds = 0;
};

// Gathers the records by station, job and outcome; the median is taken here,
// since SQLite has no median.
class SummaryTally {
public:
    // The record's station, job, outcome, card (or unit) and time.
    void add(const Record &record);
    // By station, then by job (restore, dump, selftest), then by outcome
    // (success, failed, incomplete, skipped).
    QList<SummaryRow> rows() const;

private:
    struct Group {
        QSet<QString> cards;
        // A unit that gave no serial number cannot be told from another: each counts.
        qint64 unnamed = 0;
        std::vector<double> seconds;
    };
    std::map<std::tuple<QString, RecordJob, RecordOutcome>, Group> groups_;
};

// The middle value, or the mean of the two middle ones; 0 for none.
double Median(std::vector<double> values);

} // namespace kavrel::records
