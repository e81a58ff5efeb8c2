#include "cli/CardView.h"

#include "card/NumberRanges.h"
#include "cli/DirectoryView.h"
#include "cli/ViewText.h"

using kavrel::card::Block0Facts;
using kavrel::card::BlockFacts;
using kavrel::card::CardFacts;
using kavrel::card::DataBlockRights;
using kavrel::card::DataRights;
using kavrel::card::KeyAMay;
using kavrel::card::KeyBMay;
using kavrel::card::NamedRange;
using kavrel::card::Permission;
using kavrel::card::SectorFacts;
using kavrel::card::TrailerBlockRights;
using kavrel::card::TrailerRights;

namespace kavrel::cli {

namespace {

// "rwid" with "-" where the key may not: read, write, increment,
// decrement/transfer/restore.
QString dataRightsOf(const DataRights &rights, bool (*may)(Permission))
{
    QString text;
    text += may(rights.read) ? QLatin1Char('r') : QLatin1Char('-');
    text += may(rights.write) ? QLatin1Char('w') : QLatin1Char('-');
    text += may(rights.increment) ? QLatin1Char('i') : QLatin1Char('-');
    text += may(rights.decrementTransferRestore) ? QLatin1Char('d') : QLatin1Char('-');
    return text;
}

// "write key A, read access bits, write access bits" or "nothing".
QString trailerRightsOf(const TrailerRights &rights, bool (*may)(Permission))
{
    const std::pair<Permission, const char *> abilities[] = {
        {rights.readKeyA, "read key A"},
        {rights.writeKeyA, "write key A"},
        {rights.readAccessBits, "read access bits"},
        {rights.writeAccessBits, "write access bits"},
        {rights.readKeyB, "read key B"},
        {rights.writeKeyB, "write key B"},
    };
    QStringList granted;
    for (const auto &[permission, name] : abilities) {
        if (may(permission))
            granted.append(QString::fromLatin1(name));
    }
    return granted.isEmpty() ? QStringLiteral("nothing") : granted.join(QStringLiteral(", "));
}

QString rightsText(const BlockFacts &block)
{
    if (!block.condition)
        return QStringLiteral("rights unknown");
    if (block.trailer) {
        const TrailerRights rights = TrailerBlockRights(*block.condition);
        return QStringLiteral("key A: %1; key B: %2")
            .arg(trailerRightsOf(rights, KeyAMay), trailerRightsOf(rights, KeyBMay));
    }
    const DataRights rights = DataBlockRights(*block.condition);
    return QStringLiteral("A %1 B %2").arg(dataRightsOf(rights, KeyAMay), dataRightsOf(rights, KeyBMay));
}

QString blockLine(const ViewText &view, const BlockFacts &block)
{
    QString line = QStringLiteral("  %1  %2  %3")
                       .arg(block.block, 3)
                       .arg(view.bytes(block.bytes, block.known), rightsText(block));
    if (block.value)
        line += view.paint(QStringLiteral("  value %1 at address %2").arg(block.value->value).arg(block.value->address),
                           Colour::Value);
    return line;
}

QString accessText(const ViewText &view, const SectorFacts &sector)
{
    if (!sector.accessBytes)
        return QStringLiteral("access bytes ") + view.paint(QStringLiteral("unknown"), Colour::Unknown);
    const QString bytes = QString::fromLatin1(sector.accessBytes->toHex().toUpper());
    if (!sector.accessConsistent)
        return QStringLiteral("access bytes ")
            + view.paint(bytes + QStringLiteral(" INCONSISTENT: the card blocks this sector for good"), Colour::Alarm);
    return QStringLiteral("access bytes ") + view.paint(bytes, Colour::Access);
}

bool touched(const SectorFacts &sector)
{
    for (const BlockFacts &block : sector.blocks) {
        if (block.known.contains(true))
            return true;
    }
    return false;
}

// "sector 5: unknown" or "sectors 5-39: unknown".
QString unknownSectorsLine(const ViewText &view, int first, int last)
{
    const QString heading = NamedRange(QStringLiteral("sector"), QStringLiteral("sectors"), first, last);
    return view.paint(heading, Colour::Heading) + QStringLiteral(": ")
        + view.paint(QStringLiteral("unknown"), Colour::Unknown);
}

void appendSector(QStringList &lines, const ViewText &view, const SectorFacts &sector)
{
    const QString heading = view.paint(QStringLiteral("sector %1").arg(sector.sector), Colour::Heading);
    const QString purpose = sector.generalPurposeByte ? view.hexByte(*sector.generalPurposeByte)
                                                      : view.paint(UnknownByte, Colour::Unknown);
    lines.append(QStringLiteral("%1  key A %2  key B %3  %4  general-purpose byte %5")
                     .arg(heading, view.key(sector.keyA), view.key(sector.keyB), accessText(view, sector), purpose));
    for (const QString &lock : sector.permanent)
        lines.append(QStringLiteral("  ") + view.paint(QStringLiteral("permanent: ") + lock, Colour::Alarm));
    if (sector.keyBIsData)
        lines.append(QStringLiteral("  key B is readable, so it serves as data and cannot authenticate"));
    for (const BlockFacts &block : sector.blocks)
        lines.append(blockLine(view, block));
}

QString block0Line(const ViewText &view, const Block0Facts &block0)
{
    const QString uid = block0.uid ? view.paint(QString::fromLatin1(block0.uid->toHex().toUpper()), Colour::Key)
                                   : view.paint(QStringLiteral("unknown"), Colour::Unknown);
    QString check = view.paint(UnknownByte, Colour::Unknown);
    if (block0.checkByte) {
        check = view.hexByte(*block0.checkByte);
        if (block0.checkByteCorrect)
            check += *block0.checkByteCorrect
                ? QStringLiteral(" (correct)")
                : view.paint(QStringLiteral(" (WRONG: not the XOR of the UID)"), Colour::Alarm);
    }
    return QStringLiteral("block 0: UID %1, check byte %2, manufacturer data %3")
        .arg(uid, check, view.bytes(block0.manufacturerData, block0.manufacturerKnown, QStringLiteral(" ")));
}

} // namespace

QStringList CardViewLines(const CardFacts &facts, bool colour)
{
    const ViewText view(colour);
    QStringList lines;
    lines.append(QStringLiteral("data block rights of key A and key B: r read, w write, i increment, "
                                "d decrement/transfer/restore, - not allowed; %1 an unknown byte")
                     .arg(view.paint(UnknownByte, Colour::Unknown)));
    lines.append(block0Line(view, facts.block0));
    AppendDirectoryLines(lines, view, facts.directory);
    // A run of sectors the image knows nothing of is one line.
    for (int i = 0; i < facts.sectors.size();) {
        int j = i;
        while (j < facts.sectors.size() && !touched(facts.sectors[j]))
            ++j;
        if (j > i) {
            lines.append(unknownSectorsLine(view, facts.sectors[i].sector, facts.sectors[j - 1].sector));
            i = j;
        } else {
            appendSector(lines, view, facts.sectors[i++]);
        }
    }
    return lines;
}

} // namespace kavrel::cli
