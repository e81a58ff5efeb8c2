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
std::optional<QString> lockingAccessBytes(const QByteArray &accessBytes)
{
    if (!TrailerAccessRefusal(accessBytes, true))
        return std::nullopt;
    return "Access bits [ " + QString::fromLatin1(accessBytes) + " ] would lock the sector!";
}

std::optional<QString> keyRefusal(const QByteArray &key)
{
    if (!KeyRefusal(key))
        return std::nullopt;
    return QStringLiteral("Key must be 12 hexadecimal digits!");
}

} // namespace

OperationResult CardIdOutcome(const Reply &reply)
{
    const auto id = JudgeCardId(reply);
    if (id.refusal == Refusal::Exchange)
        return failed();
    if (!id.accepted())
        return {{NoCardLine}, true, {}};
    return {{ResultLine("Read ID Data", id.fields)}, true, id.fields};
}

OperationResult ReadBlockOutcome(const Reply &reply)
{
    const auto block = JudgeReadBlock(reply);
    if (!block.accepted())
        return failed();
    return {{ResultLine("Read Block Data", block.fields)}, true, block.fields};
}

OperationResult WriteBlockOutcome(const Reply &reply, const QByteArray &data, bool trailerBlock)
{
    // A trailer reads back with key A as zeros, so its echo is judged on the
    // bytes the card shows: the last ten, key B only where it is readable.
    const bool accepted = trailerBlock ? JudgeWriteTrailer(reply, data.mid(KeyDigits)).accepted()
                                       : JudgeWriteBlock(reply, data).accepted();
    if (!accepted)
        return failed(WriteBlockFailureLine);
    return {{ResultLine("Write Block Data", data)}, true, {}};
}

OperationResult WriteKeyOutcome(const Reply &reply, const QByteArray &trailerTail, const QByteArray &newKey)
{
    if (!JudgeWriteTrailer(reply, trailerTail).accepted())
        return failed();
    return {{ResultLine("Write Key Data", newKey)}, true, {}};
}

std::optional<QString> WriteBlockRefusal(const QByteArray &key, const QByteArray &data, bool trailerBlock)
{
    if (auto refusal = keyRefusal(key))
        return refusal;
    if (BlockDigitsRefusal(data))
        return QStringLiteral("Data must be 32 hexadecimal digits!");
    // Bytes 6-8 of a trailer are its access bytes.
    return trailerBlock ? lockingAccessBytes(data.mid(12, 6)) : std::nullopt;
}

std::optional<QString> WriteKeyRefusal(const QByteArray &key, const QByteArray &newKey,
                                       const QByteArray &trailerTail)
{
    if (auto refusal = keyRefusal(key))
        return refusal;
    if (KeyRefusal(newKey))
        return QStringLiteral("New key must be 12 hexadecimal digits!");
    // The tail starts with the trailer's access bytes.
    return lockingAccessBytes(trailerTail.left(6));
}

} // namespace kavrel::operations
