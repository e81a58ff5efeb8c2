#include "ui/operations/CardDecisions.h"

#include "protocol/Commands.h"
#include "reader/WriteGuards.h"
#include "ui/operations/Namespace.h"
#include "ui/operations/StatusLines.h"

namespace kavrel::operations {

namespace {

OperationResult failed(const QString &line = FailureLine)
{
    return {{line}, false, {}};
}

// The window writes whatever the card allows, as it always has; only
// inconsistent access bytes, which lock the sector, are refused.
Check lockingAccessBytes(const QByteArray &accessBytes)
{
    if (CheckTrailerAccess(accessBytes, true).ok())
        return {};
    return Refused("Access bits [ " + QString::fromLatin1(accessBytes) + " ] would lock the sector!");
}

Check checkKeyField(const QByteArray &key)
{
    if (CheckKey(key).ok())
        return {};
    return Refused(QStringLiteral("Key must be 12 hexadecimal digits!"));
}

} // namespace

OperationResult CardIdOutcome(const Reply &reply)
{
    const auto id = JudgeCardId(reply);
    if (id.failedWith(FailureKind::Exchange))
        return failed();
    if (!id.ok())
        return {{NoCardLine}, true, {}};
    return {{ResultLine("Read ID Data", id.value())}, true, id.value()};
}

OperationResult ReadBlockOutcome(const Reply &reply)
{
    const auto block = JudgeReadBlock(reply);
    if (!block.ok())
        return failed();
    return {{ResultLine("Read Block Data", block.value())}, true, block.value()};
}

OperationResult WriteBlockOutcome(const Reply &reply, const QByteArray &data, bool trailerBlock)
{
    // A trailer reads back with key A as zeros, so its echo is judged on the
    // bytes the card shows: the last ten, key B only where it is readable.
    const bool accepted = trailerBlock ? JudgeWriteTrailer(reply, data.mid(KeyDigits)).ok()
                                       : JudgeWriteBlock(reply, data).ok();
    if (!accepted)
        return failed(WriteBlockFailureLine);
    return {{ResultLine("Write Block Data", data)}, true, {}};
}

OperationResult WriteKeyOutcome(const Reply &reply, const QByteArray &trailerTail, const QByteArray &newKey)
{
    if (!JudgeWriteTrailer(reply, trailerTail).ok())
        return failed();
    return {{ResultLine("Write Key Data", newKey)}, true, {}};
}

Check CheckWriteBlockFields(const QByteArray &key, const QByteArray &data, bool trailerBlock)
{
    if (const Check keyField = checkKeyField(key); !keyField.ok())
        return keyField;
    if (!CheckBlockDigits(data).ok())
        return Refused(QStringLiteral("Data must be 32 hexadecimal digits!"));
    // Bytes 6-8 of a trailer are its access bytes.
    return trailerBlock ? lockingAccessBytes(data.mid(12, 6)) : Check();
}

Check CheckWriteKeyFields(const QByteArray &key, const QByteArray &newKey, const QByteArray &trailerTail)
{
    if (const Check keyField = checkKeyField(key); !keyField.ok())
        return keyField;
    if (!CheckKey(newKey).ok())
        return Refused(QStringLiteral("New key must be 12 hexadecimal digits!"));
    // The tail starts with the trailer's access bytes.
    return lockingAccessBytes(trailerTail.left(6));
}

} // namespace kavrel::operations
