#include "card/BlockAddressText.h"

#include "card/CardGeometry.h"
#include "result/PrintableText.h"

#include <QStringList>

using kavrel::result::PrintableText;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::card {

namespace {

std::optional<int> decimal(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok && !text.trimmed().isEmpty() ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QString BlockAddressName(int block)
{
    return QStringLiteral("%1:%2 (block %3)").arg(SectorOfBlock(block)).arg(BlockInSector(block)).arg(block);
}

Result<int> ParseSectorNumber(const QString &text)
{
    const auto sector = decimal(text);
    if (!sector || *sector < 0 || *sector >= SectorCount)
        return Refused(
            QStringLiteral("sector \"%1\" is not a number 0-%2").arg(PrintableText(text)).arg(SectorCount - 1));
    return *sector;
}

Result<int> ParseBlockAddress(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() == 1) {
        const auto block = decimal(text);
        if (!block || *block < 0 || *block >= BlockCount)
            return Refused(QStringLiteral("block \"%1\" is not a number 0-%2 or SECTOR:BLOCK")
                               .arg(PrintableText(text))
                               .arg(BlockCount - 1));
        return *block;
    }
    const auto sector = parts.size() == 2 ? decimal(parts[0]) : std::nullopt;
    if (!sector || *sector < 0 || *sector >= SectorCount)
        return Refused(QStringLiteral("block \"%1\" is not SECTOR:BLOCK with a sector 0-%2")
                           .arg(PrintableText(text))
                           .arg(SectorCount - 1));
    const auto block = decimal(parts[1]);
    if (!block || *block < 0 || *block >= BlocksInSector(*sector))
        return Refused(QStringLiteral("sector %1 has blocks 0-%2, not \"%3\"")
                           .arg(*sector)
                           .arg(BlocksInSector(*sector) - 1)
                           .arg(PrintableText(parts[1])));
    return BlockAddress(*sector, *block);
}

} // namespace kavrel::card
