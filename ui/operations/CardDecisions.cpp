#include "ui/operations/CardDecisions.h"

#include "reader/WriteGuards.h"
#include "ui/operations/FailureCause.h"
#include "ui/operations/RefusalLines.h"
#include "ui/operations/StatusLines.h"

using kavrel::card::Block;
using kavrel::card::Key;
using kavrel::reader::KeyRole;
using kavrel::reader::ParseBlockData;
using kavrel::reader::ParseKey;
using kavrel::reader::ParseTrailer;
using kavrel::reader::ReaderAnswer;
using kavrel::reader::WindowWritePolicy;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::operations {

namespace {

template<typename T>
OperationResult failed(const ReaderAnswer<T> &answer, const QString &line = FailureLine)
{
    return {{line}, false, {}, FailureCause(answer)};
}

} // namespace

OperationResult CardIdOutcome(const ReaderAnswer<QByteArray> &id)
{
    if (id.failedWith(FailureKind::Exchange))
        return failed(id);
    if (!id.ok())
        return {{NoCardLine}, true, {}, {}};
    return {{ResultLine("Read ID Data", id.value())}, true, id.value(), {}};
}

OperationResult ReadBlockOutcome(const ReaderAnswer<QByteArray> &read)
{
    if (!read.ok())
        return failed(read);
    return {{ResultLine("Read Block Data", read.value())}, true, read.value(), {}};
}

OperationResult WriteBlockOutcome(const ReaderAnswer<Block> &written, const QByteArray &data)
{
    if (!written.ok())
        return failed(written, WriteBlockFailureLine);
    return {{ResultLine("Write Block Data", data)}, true, {}, {}};
}

OperationResult WriteKeyOutcome(const ReaderAnswer<Block> &written, const QByteArray &newKey)
{
    if (!written.ok())
        return failed(written);
    return {{ResultLine("Write Key Data", newKey)}, true, {}, {}};
}

Result<CardWrite> CheckWriteBlockFields(const QByteArray &key, int block, const QByteArray &data)
{
    const Result<Key> keyField = ParseKey(key, KeyRole::Key).orRefused(RefusalLine);
    if (!keyField.ok())
        return keyField.failure();
    const Result<Block> dataField = ParseBlockData(block, data, WindowWritePolicy).orRefused(RefusalLine);
    if (!dataField.ok())
        return dataField.failure();
    return CardWrite{keyField.value(), dataField.value()};
}

Result<CardWrite> CheckWriteKeyFields(const QByteArray &key, const QByteArray &newKey, const QByteArray &trailerTail)
{
    const Result<Key> keyField = ParseKey(key, KeyRole::Key).orRefused(RefusalLine);
    if (!keyField.ok())
        return keyField.failure();
    const Result<Key> newKeyField = ParseKey(newKey, KeyRole::NewKey).orRefused(RefusalLine);
    if (!newKeyField.ok())
        return newKeyField.failure();
    const Result<Block> trailer
        = ParseTrailer(newKeyField.value(), trailerTail, WindowWritePolicy).orRefused(RefusalLine);
    if (!trailer.ok())
        return trailer.failure();
    return CardWrite{keyField.value(), trailer.value()};
}

} // namespace kavrel::operations
