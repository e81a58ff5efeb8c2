#include "ui/operations/CardDecisions.h"

#include "reader/WriteGuards.h"
#include "ui/operations/FailureCause.h"
#include "ui/operations/StatusLines.h"

using kavrel::reader::GuardVoice;
using kavrel::reader::KeyRole;
using kavrel::reader::ReaderAnswer;
using kavrel::reader::WindowWritePolicy;
using kavrel::result::Check;
using kavrel::result::FailureKind;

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

OperationResult WriteBlockOutcome(const ReaderAnswer<QByteArray> &written, const QByteArray &data)
{
    if (!written.ok())
        return failed(written, WriteBlockFailureLine);
    return {{ResultLine("Write Block Data", data)}, true, {}, {}};
}

OperationResult WriteKeyOutcome(const ReaderAnswer<QByteArray> &written, const QByteArray &newKey)
{
    if (!written.ok())
        return failed(written);
    return {{ResultLine("Write Key Data", newKey)}, true, {}, {}};
}

Check CheckWriteBlockFields(const QByteArray &key, int block, const QByteArray &data)
{
    if (const Check keyField = CheckKey(key, KeyRole::Key, GuardVoice::Window); !keyField.ok())
        return keyField;
    return CheckBlockData(block, data, WindowWritePolicy);
}

Check CheckWriteKeyFields(const QByteArray &key, const QByteArray &newKey, const QByteArray &trailerTail)
{
    if (const Check keyField = CheckKey(key, KeyRole::Key, GuardVoice::Window); !keyField.ok())
        return keyField;
    if (const Check newKeyField = CheckKey(newKey, KeyRole::NewKey, GuardVoice::Window); !newKeyField.ok())
        return newKeyField;
    return CheckTrailerTail(trailerTail, WindowWritePolicy);
}

} // namespace kavrel::operations
