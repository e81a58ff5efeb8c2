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

void SummaryTally::add(const QString &station, RecordOutcome outcome, double seconds)
{
    seconds_[station][int(outcome)].push_back(seconds);
}

QList<SummaryRow> SummaryTally::rows() const
{
    QStringList stations = seconds_.keys();
    stations.sort();
    QList<SummaryRow> rows;
    for (const QString &station : stations) {
        const auto &byOutcome = seconds_.value(station);
        for (const RecordOutcome outcome :
             {RecordOutcome::Success, RecordOutcome::Failed, RecordOutcome::Incomplete, RecordOutcome::Skipped}) {
            const auto found = byOutcome.constFind(int(outcome));
            if (found == byOutcome.constEnd())
                continue;
            rows.append(SummaryRow{station, outcome, qint64(found->size()), Median(*found)});
        }
    }
    return rows;
}

} // namespace kavrel::records
