#include "records/RecordSummary.h"

#include <algorithm>

namespace kavrel::records {

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;
    const double upper = *middle;
    const double lower = *std::max_element(values.begin(), middle);
    return (lower + upper) / 2;
}

void SummaryTally::add(const Record &record)
{
    Group &group = groups_[{record.station, record.job, record.outcome}];
    const QString card = record.job == RecordJob::Selftest ? record.readerSerial : record.uid;
    if (card.isEmpty())
        ++group.unnamed;
    else
        group.cards.insert(card);
    group.seconds.push_back(record.seconds());
}

QList<SummaryRow> SummaryTally::rows() const
{
    QList<SummaryRow> rows;
    for (const auto &[key, group] : groups_) {
        const auto &[station, job, outcome] = key;
        rows.append(SummaryRow{station, job, outcome, group.cards.size() + group.unnamed, qint64(group.seconds.size()),
                               Median(group.seconds)});
    }
    return rows;
}

} // namespace kavrel::records
