#include "card/BinaryDump.h"

namespace kavrel::card {

namespace {

// A 1K card's 16 sectors of 4 blocks.
constexpr int SmallCardSize = 1024;

} // namespace

DumpLoad ParseBinaryDump(const QByteArray &contents, const QString &fileName)
{
    if (const std::optional<CardImage> image = CardImage::FromBytes(contents))
        return *image;
    if (contents.size() == SmallCardSize) {
        CardImage image;
        for (int block = 0; block < SmallCardSize / BlockSize; ++block)
            image.setBlock(block, contents.mid(block * BlockSize, BlockSize));
        return image;
    }
    return LoadFailure(
        fileName, 0,
        QStringLiteral("%1 bytes; a raw dump is 4096 bytes (or 1024 for sectors 0-15)").arg(contents.size()));
}

QByteArray FormatBinaryDump(const CardImage &image)
{
    return image.bytes();
}

} // namespace kavrel::card
