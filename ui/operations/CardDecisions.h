#pragma once

#include "protocol/Reply.h"
#include "result/Result.h"
#include "ui/operations/Namespace.h"
#include "ui/operations/OperationResult.h"

#include <QByteArray>
#include <QString>


namespace kavrel::operations {

// Read card ID: a reply that came whole but holds no card ID means no card in
// the field, which is a result, not an error.
OperationResult CardIdOutcome(const Reply &reply);

// Read and write block.
OperationResult ReadBlockOutcome(const Reply &reply);
OperationResult WriteBlockOutcome(const Reply &reply, const QByteArray &data, bool trailerBlock = false);

// Write sector key; the line shows the new key as the field holds it.
OperationResult WriteKeyOutcome(const Reply &reply, const QByteArray &trailerTail, const QByteArray &newKey);

// The write operations refuse, before anything is sent, a field that would put
// the wrong bytes on the card: the reader takes the body apart by position, so
// a short key or data field shifts everything after it, and a trailer whose
// access bytes disagree with their inverted copies locks its sector for good.
Check CheckWriteBlockFields(const QByteArray &key, const QByteArray &data, bool trailerBlock);
Check CheckWriteKeyFields(const QByteArray &key, const QByteArray &newKey, const QByteArray &trailerTail);

} // namespace kavrel::operations
