#pragma once

#include "reader/ReaderSession.h"
#include "result/Result.h"
#include "ui/operations/OperationResult.h"

#include <QByteArray>

namespace kavrel::operations {

// The window's lines from the session's answers, each reply judged once.

// Read card ID: a reply that came whole but holds no card ID means no card in
// the field, which is a result, not an error.
OperationResult CardIdOutcome(const reader::ReaderAnswer<QByteArray> &id);

// Read and write block; the write's line shows the data as the field holds it.
OperationResult ReadBlockOutcome(const reader::ReaderAnswer<QByteArray> &read);
OperationResult WriteBlockOutcome(const reader::ReaderAnswer<QByteArray> &written, const QByteArray &data);

// Write sector key; the line shows the new key as the field holds it.
OperationResult WriteKeyOutcome(const reader::ReaderAnswer<QByteArray> &written, const QByteArray &newKey);

// The write operations refuse, before anything is sent, a field that would put
// the wrong bytes on the card (the window's write policy, WriteGuards.h): the
// reader takes the body apart by position, so a short key or data field
// shifts everything after it, and a trailer whose access bytes disagree with
// their inverted copies locks its sector for good.
result::Check CheckWriteBlockFields(const QByteArray &key, int block, const QByteArray &data);
result::Check CheckWriteKeyFields(const QByteArray &key, const QByteArray &newKey, const QByteArray &trailerTail);

} // namespace kavrel::operations
