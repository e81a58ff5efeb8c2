#include "issuing/IssueFields.h"

#include <algorithm>

namespace kavrel::issuing {

namespace {

void addColumn(QStringList &columns, const FieldSource &from)
{
    if (from.kind == FieldSource::Kind::Column && !columns.contains(from.column))
        columns.append(from.column);
}

} // namespace

QStringList IssueFields::columns() const
{
    QStringList columns;
    for (const ByteField &field : bytes)
        addColumn(columns, field.from);
    for (const ValueField &field : values)
        addColumn(columns, field.from);
    return columns;
}

bool IssueFields::usesUid() const
{
    return std::any_of(bytes.cbegin(), bytes.cend(),
                       [](const ByteField &field) { return field.from.kind == FieldSource::Kind::Uid; });
}

std::uint64_t IssueFields::sequenceFirst() const
{
    for (const ByteField &field : bytes)
        if (field.from.kind == FieldSource::Kind::Sequence)
            return field.first;
    for (const ValueField &field : values)
        if (field.from.kind == FieldSource::Kind::Sequence)
            return field.first;
    return 0;
}

} // namespace kavrel::issuing
