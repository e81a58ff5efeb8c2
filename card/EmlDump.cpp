#include "card/EmlDump.h"

#include "card/BlockText.h"

namespace kavrel::card {

namespace {

// A 1K card's 16 sectors of 4 blocks.
constexpr int SmallCardBlocks = 64;

DumpLoad refused(const QString &file, int line, const QString &reason)
{
    return LoadFailure(file, line, reason);
}

} // namespace

DumpLoad ParseEmlDump(const QByteArray &contents, const QString &fileName)
{
    CardImage image;
    const QList<QByteArray> lines = TextLines(contents);
    int block = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        if (block == BlockCount)
            return refused(fileName, i + 1, QStringLiteral("more than 256 blocks"));
        const ParsedBlock parsed = ParseBlockText(line, false);
        if (!parsed.problem.isEmpty())
            return refused(fileName, i + 1, parsed.problem);
        image.setBlock(block++, parsed.bytes);
    }
    if (block != BlockCount && block != SmallCardBlocks)
        return refused(fileName, 0, QStringLiteral("%1 blocks; a dump has 256 (or 64 for sectors 0-15)").arg(block));
    return image;
}

QByteArray FormatEmlDump(const CardImage &image)
{
    QByteArray text;
    for (int block = 0; block < BlockCount; ++block)
        text += BlockText(image, block, false) + '\n';
    return text;
}

} // namespace kavrel::card
