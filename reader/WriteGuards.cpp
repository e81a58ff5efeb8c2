#include "WriteGuards.h"

#include "AccessConditions.h"
#include "CardGeometry.h"
#include "Fields.h"

namespace {

std::optional<QString> lockingAccessBytes(const QByteArray &sixDigits)
{
    if (AccessBytesConsistent(sixDigits))
        return std::nullopt;
    return QStringLiteral("access bytes %1 disagree with their inverted copies and would lock the sector")
        .arg(QString::fromLatin1(sixDigits));
}

} // namespace

std::optional<QString> KeyRefusal(const QByteArray &key, const QString &what)
{
    if (IsHexDigits(key, KeyDigits))
        return std::nullopt;
    return QStringLiteral("%1 must be 12 hexadecimal digits, not \"%2\"").arg(what, QString::fromLatin1(key));
}

std::optional<QString> BlockDataRefusal(const QByteArray &data, bool trailerBlock)
{
    if (!IsHexDigits(data, BlockDigits))
        return QStringLiteral("data must be 32 hexadecimal digits, not \"%1\"").arg(QString::fromLatin1(data));
    // Bytes 6-8 of a trailer are its access bytes.
    return trailerBlock ? lockingAccessBytes(data.mid(12, 6)) : std::nullopt;
}

std::optional<QString> TrailerTailRefusal(const QByteArray &tail)
{
    if (!IsHexDigits(tail, TrailerTailDigits))
        return QStringLiteral("trailer tail must be 20 hexadecimal digits, not \"%1\"").arg(QString::fromLatin1(tail));
    return lockingAccessBytes(tail.left(6));
}

std::optional<QString> SectorRunRefusal(int firstSector, int count)
{
    if (count < 1 || count > MaxRunSectors)
        return QStringLiteral("a sector run holds 1 to %1 sectors, not %2").arg(MaxRunSectors).arg(count);
    if (firstSector < 0 || firstSector + count > SmallSectorCount)
        return QStringLiteral("a sector run must lie within sectors 0-%1 (sectors of four blocks)")
            .arg(SmallSectorCount - 1);
    return std::nullopt;
}
