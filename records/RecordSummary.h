#pragma once

#include "records/Record.h"

#include <QHash>
#include <QList>
#include <QString>

#include <utility>
#include <vector>

namespace kavrel::records {

// One station's cards of one outcome: how many and the median time a card took.
struct SummaryRow {
    QString station;
    RecordOutcome outcome = RecordOutcome::Success;
    qint64 count = 0;
    double medianSeconds = 0;
};

// Gathers the seconds of each card by station and outcome; the median is
// taken here, since SQLite has no median.
class SummaryTally {
public:
    void add(const QString &station, RecordOutcome outcome, double seconds);
    // By station, then by outcome in the order success, failed, incomplete, skipped.
    QList<SummaryRow> rows() const;

private:
    QHash<QString, QHash<int, std::vector<double>>> seconds_;
};

// The middle value, or the mean of the two middle ones; 0 for none.
double Median(std::vector<double> values);

} // namespace kavrel::records
