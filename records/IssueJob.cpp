#include "records/IssueJob.h"

namespace kavrel::records {

namespace {

const QStringList StateNames{"queued", "issuing", "issued", "failed"};

} // namespace

QString RowStateName(RowState state)
{
    return StateNames.at(int(state));
}

std::optional<RowState> RowStateNamed(const QString &name)
{
    const qsizetype index = StateNames.indexOf(name);
    return index < 0 ? std::nullopt : std::optional(RowState(index));
}

} // namespace kavrel::records
