#pragma once

#include "card/FixedBytes.h"
#include "reader/ReaderSession.h"
#include "result/Result.h"
#include "ui/operations/OperationResult.h"

#include <QByteArray>

namespace kavrel::operations {

// The window's lines from the session's answers, each reply judged once.

// Read card ID: a reply that came whole but holds no card ID means no card in
// the field, which is a result, not an error.
OperationResult CardIdOutcome(const reader::ReaderAnswer<QByteArray> &id);

// Read and write block; the read's line shows the data as the reader sent
// it, the write's the data as the field holds it.
OperationResult ReadBlockOutcome(const reader::ReaderAnswer<QByteArray> &read);
OperationResult WriteBlockOutcome(const reader::ReaderAnswer<card::Block> &written, const QByteArray &data);

// Write sector key; the line shows the new key as the field holds it.
OperationResult WriteKeyOutcome(const reader::ReaderAnswer<card::Block> &written, const QByteArray &newKey);

// What a write puts on the card: the key that opens the sector and the block
// (for Write card key, the trailer of the new key A and the tail).
struct CardWrite {
    card::Key key;
    card::Block data;
};

// The write operations refuse, before anything is sent, a field that would put
// the wrong bytes on the card (the window's write policy, WriteGuards.h): the
// reader takes the body apart by position, so a short key or data field
// shifts everything after it, and a trailer whose access bytes disagree with
// their inverted copies locks its sector for good. Fields that pass are the
// write as values.
result::Result<CardWrite> CheckWriteBlockFields(const QByteArray &key, int block, const QByteArray &data);
result::Result<CardWrite> CheckWriteKeyFields(const QByteArray &key, const QByteArray &newKey,
                                              const QByteArray &trailerTail);

} // namespace kavrel::operations
