#include "CardView.h"

#include "TextColour.h"

namespace {

const QString Unknown = QStringLiteral("??");

class View {
public:
    explicit View(bool colour) : colour_(colour) {}

    QString paint(const QString &text, Colour colour) const { return Painted(text, colour, colour_); }

    QString hexByte(std::uint8_t byte) const
    {
        return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }

    // Bytes as hexadecimal digits, each unknown one as a painted "??".
    QString bytes(const QByteArray &data, const QList<bool> &known, const QString &separator = {}) const
    {
        QStringList parts;
        for (int i = 0; i < data.size(); ++i)
            parts.append(known[i] ? hexByte(std::uint8_t(data[i])) : paint(Unknown, Colour::Unknown));
        return parts.join(separator);
    }

    QString key(const std::optional<QByteArray> &key) const
    {
        return key ? paint(QString::fromLatin1(key->toHex().toUpper()), Colour::Key)
                   : paint(QStringLiteral("unknown"), Colour::Unknown);
    }

private:
    bool colour_;
};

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
        {rights.readKeyA, "read key A"},       {rights.writeKeyA, "write key A"},
        {rights.readAccessBits, "read access bits"}, {rights.writeAccessBits, "write access bits"},
        {rights.readKeyB, "read key B"},       {rights.writeKeyB, "write key B"},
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

QString blockLine(const View &view, const BlockFacts &block)
{
    QString line = QStringLiteral("  %1  %2  %3")
                       .arg(block.block, 3)
                       .arg(view.bytes(block.bytes, block.known), rightsText(block));
    if (block.value)
        line += view.paint(QStringLiteral("  value %1 at address %2").arg(block.value->value).arg(block.value->address),
                           Colour::Value);
    return line;
}

QString accessText(const View &view, const SectorFacts &sector)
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
QString unknownSectorsLine(const View &view, int first, int last)
{
    const QString heading = first == last ? QStringLiteral("sector %1").arg(first)
                                          : QStringLiteral("sectors %1-%2").arg(first).arg(last);
    return view.paint(heading, Colour::Heading) + QStringLiteral(": ")
        + view.paint(QStringLiteral("unknown"), Colour::Unknown);
}

void appendSector(QStringList &lines, const View &view, const SectorFacts &sector)
{
    const QString heading = view.paint(QStringLiteral("sector %1").arg(sector.sector), Colour::Heading);
    const QString purpose = sector.generalPurposeByte ? view.hexByte(*sector.generalPurposeByte) : view.paint(Unknown, Colour::Unknown);
    lines.append(QStringLiteral("%1  key A %2  key B %3  %4  general-purpose byte %5")
                     .arg(heading, view.key(sector.keyA), view.key(sector.keyB), accessText(view, sector), purpose));
    for (const QString &lock : sector.permanent)
        lines.append(QStringLiteral("  ") + view.paint(QStringLiteral("permanent: ") + lock, Colour::Alarm));
    if (sector.keyBIsData)
        lines.append(QStringLiteral("  key B is readable, so it serves as data and cannot authenticate"));
    for (const BlockFacts &block : sector.blocks)
        lines.append(blockLine(view, block));
}

QString block0Line(const View &view, const Block0Facts &block0)
{
    const QString uid = block0.uid ? view.paint(QString::fromLatin1(block0.uid->toHex().toUpper()), Colour::Key)
                                   : view.paint(QStringLiteral("unknown"), Colour::Unknown);
    QString check = view.paint(Unknown, Colour::Unknown);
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

QString crcText(const View &view, const Directory &directory)
{
    const QString stored = directory.storedCrc ? view.hexByte(*directory.storedCrc) : view.paint(Unknown, Colour::Unknown);
    switch (directory.crc) {
    case CrcCheck::Good:
        return stored + QStringLiteral(" (correct)");
    case CrcCheck::Bad:
        return stored + view.paint(QStringLiteral(" (WRONG: the bytes give %1)").arg(view.hexByte(*directory.computedCrc)),
                                   Colour::Alarm);
    case CrcCheck::Unknown:
        break;
    }
    return stored + QStringLiteral(" (cannot be checked: bytes unknown)");
}

QString infoText(const View &view, const Directory &directory)
{
    if (!directory.infoByte)
        return QStringLiteral("info byte ") + view.paint(Unknown, Colour::Unknown);
    QString text = QStringLiteral("info byte %1: card publisher sector %2")
                       .arg(view.hexByte(*directory.infoByte))
                       .arg(*directory.publisherSector());
    if (!directory.publisherProblem.isEmpty())
        text += view.paint(QStringLiteral(" (WRONG: %1)").arg(directory.publisherProblem), Colour::Alarm);
    return text;
}

void appendDirectory(QStringList &lines, const View &view, const ApplicationDirectory &directory)
{
    if (!directory.generalPurposeByte) {
        lines.append(QStringLiteral("application directory: unknown (sector 0's general-purpose byte is unknown)"));
        return;
    }
    const QString purpose = view.hexByte(*directory.generalPurposeByte);
    if (!directory.present) {
        lines.append(QStringLiteral("application directory: none (general-purpose byte %1)").arg(purpose));
        return;
    }
    if (!directory.problem.isEmpty()) {
        lines.append(QStringLiteral("application directory: ")
                     + view.paint(directory.problem, Colour::Alarm)
                     + QStringLiteral(" (general-purpose byte %1)").arg(purpose));
        return;
    }
    lines.append(QStringLiteral("application directory: version %1 (general-purpose byte %2)")
                     .arg(directory.version)
                     .arg(purpose));
    for (const Directory &part : directory.directories) {
        lines.append(QStringLiteral("  in sector %1: CRC %2, %3")
                         .arg(QString::number(part.sector), crcText(view, part), infoText(view, part)));
        for (const DirectoryEntry &entry : part.entries) {
            QString id = view.paint(Unknown + Unknown, Colour::Unknown);
            if (entry.id) {
                id = ApplicationIdText(*entry.id);
                const QString name = AdministrationCodeName(*entry.id);
                if (!name.isEmpty())
                    id += QLatin1Char(' ') + name;
            }
            lines.append(QStringLiteral("    sector %1: %2").arg(entry.sector, 2).arg(id));
        }
    }
}

} // namespace

QStringList CardViewLines(const CardFacts &facts, bool colour)
{
    const View view(colour);
    QStringList lines;
    lines.append(QStringLiteral("data block rights of key A and key B: r read, w write, i increment, "
                                "d decrement/transfer/restore, - not allowed; %1 an unknown byte")
                     .arg(view.paint(Unknown, Colour::Unknown)));
    lines.append(block0Line(view, facts.block0));
    appendDirectory(lines, view, facts.directory);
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
