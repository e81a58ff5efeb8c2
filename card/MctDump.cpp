#include "card/MctDump.h"

#include "card/BlockText.h"

#include <QHash>
#include <QRegularExpression>

namespace kavrel::card {

namespace {

DumpLoad refused(const QString &file, int line, const QString &reason)
{
    return LoadFailure(file, line, reason);
}

} // namespace

DumpLoad ParseMctDump(const QByteArray &contents, const QString &fileName)
{
    static const QRegularExpression header(QStringLiteral("^\\+Sector:\\s*(\\d+)$"));
    CardImage image;
    QHash<int, int> headerLines; // sector -> line of its header
    int sector = -1;
    int sectorLine = 0;
    int blocksRead = 0;
    const auto sectorComplete = [&]() -> std::optional<QString> {
        if (sector >= 0 && blocksRead < BlocksInSector(sector))
            return QStringLiteral("sector %1 has %2 of %3 blocks")
                .arg(sector)
                .arg(blocksRead)
                .arg(BlocksInSector(sector));
        return std::nullopt;
    };
    const QList<QByteArray> lines = TextLines(contents);
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('+')) {
            if (const auto problem = sectorComplete())
                return refused(fileName, sectorLine, *problem);
            const QRegularExpressionMatch match = header.match(QString::fromLatin1(line));
            if (!match.hasMatch())
                return refused(fileName, lineNo, QStringLiteral("a sector line reads \"+Sector: N\""));
            bool ok = false;
            sector = match.captured(1).toInt(&ok);
            if (!ok || sector >= SectorCount)
                return refused(fileName, lineNo, QStringLiteral("there is no sector %1 (0-39)").arg(match.captured(1)));
            if (headerLines.contains(sector))
                return refused(
                    fileName, lineNo,
                    QStringLiteral("sector %1 appears twice (first on line %2)").arg(sector).arg(headerLines[sector]));
            headerLines.insert(sector, lineNo);
            sectorLine = lineNo;
            blocksRead = 0;
            continue;
        }
        if (sector < 0)
            return refused(fileName, lineNo, QStringLiteral("a block before the first \"+Sector: N\" line"));
        if (blocksRead == BlocksInSector(sector))
            return refused(fileName, lineNo,
                           QStringLiteral("one block too many: sector %1 has %2").arg(sector).arg(blocksRead));
        const ParsedBlock parsed = ParseBlockText(line, true);
        if (!parsed.problem.isEmpty())
            return refused(fileName, lineNo, parsed.problem);
        StoreBlock(image, BlockAddress(sector, blocksRead), parsed);
        ++blocksRead;
    }
    if (const auto problem = sectorComplete())
        return refused(fileName, sectorLine, *problem);
    if (headerLines.isEmpty())
        return refused(fileName, 0, QStringLiteral("no \"+Sector: N\" line: the file holds no sector"));
    return image;
}

QByteArray FormatMctDump(const CardImage &image)
{
    QByteArray text;
    for (int sector = 0; sector < SectorCount; ++sector) {
        if (!image.sectorTouched(sector))
            continue;
        text += "+Sector: " + QByteArray::number(sector) + '\n';
        for (int block = 0; block < BlocksInSector(sector); ++block)
            text += BlockText(image, BlockAddress(sector, block), true) + '\n';
    }
    return text;
}

} // namespace kavrel::card
