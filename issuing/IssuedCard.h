#pragma once

#include "card/CardImage.h"
#include "issuing/IssueFields.h"
#include "issuing/KeyDiversification.h"
#include "result/Result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace kavrel::issuing {

// One row of a job with its fields' bytes made once from its columns, so
// that writing it to a card cannot fail on them.
struct EncodedRow {
    int number = 0;                         // counted from 0: the sequence's offset
    QList<std::optional<QByteArray>> bytes; // per IssueFields::bytes; none for the card's UID
    QList<std::int32_t> values;             // per IssueFields::values
};

// The row's columns by name. Refused when a value does not fit its field,
// naming where (the file and line, or the job's row) and the column.
result::Result<EncodedRow> EncodeRow(const IssueFields &fields, int number, const QHash<QString, QString> &columns,
                                     const QString &where);

// The template can take the fields: every byte of a block a field writes
// into is known in the template or written by a field, and the trailer of a
// diversified sector knows every byte the keys made for the card leave
// (its access bytes, and a key that is not diversified). Refused, naming
// the template, the block and its unknown bytes.
result::Check CheckTemplateTakesFields(const card::CardImage &templateImage, const IssueFields &fields,
                                       const QString &templateName);

// What the card is to hold: the template, the row's fields, its UID where a
// field takes it, and in the trailers of the diversified sectors the keys
// made from the master key and the UID (master is given when the fields
// diversify). Refused when the UID does not fit a UID field.
result::Result<card::CardImage> IssuedImage(const card::CardImage &templateImage, const IssueFields &fields,
                                            const EncodedRow &row, const QByteArray &uid,
                                            const std::optional<MasterKey> &master);

} // namespace kavrel::issuing
