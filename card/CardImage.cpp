#include "card/CardImage.h"

#include <algorithm>

namespace kavrel::card {

namespace {

int offsetOf(int block, int position)
{
    return block * BlockSize + position;
}

} // namespace

std::optional<CardImage> CardImage::FromBytes(const QByteArray &bytes)
{
    if (bytes.size() != ImageSize)
        return std::nullopt;
    CardImage image;
    image.bytes_ = bytes;
    image.known_.set();
    return image;
}

QByteArray CardImage::block(int block) const
{
    return bytes_.mid(offsetOf(block, 0), BlockSize);
}

bool CardImage::known(int block, int position) const
{
    return known_.test(std::size_t(offsetOf(block, position)));
}

bool CardImage::blockKnown(int block) const
{
    return unknownPositions(block).isEmpty();
}

bool CardImage::blockTouched(int block) const
{
    for (int position = 0; position < BlockSize; ++position) {
        if (known(block, position))
            return true;
    }
    return false;
}

QList<int> CardImage::unknownPositions(int block) const
{
    QList<int> positions;
    for (int position = 0; position < BlockSize; ++position) {
        if (!known(block, position))
            positions.append(position);
    }
    return positions;
}

bool CardImage::sectorTouched(int sector) const
{
    for (int block = 0; block < BlocksInSector(sector); ++block) {
        if (blockTouched(BlockAddress(sector, block)))
            return true;
    }
    return false;
}

bool CardImage::complete() const
{
    return known_.all();
}

int CardImage::unknownByteCount() const
{
    return ImageSize - int(known_.count());
}

void CardImage::setBlock(int block, const QByteArray &bytes)
{
    setBytes(block, 0, bytes.left(BlockSize));
}

void CardImage::setBytes(int block, int position, const QByteArray &bytes)
{
    // Never past the block's end, so the image keeps its size.
    const QByteArray stored = bytes.left(BlockSize - position);
    const int offset = offsetOf(block, position);
    bytes_.replace(offset, stored.size(), stored);
    for (int i = 0; i < stored.size(); ++i)
        known_.set(std::size_t(offset + i));
}

void CardImage::forget(int block, int position, int count)
{
    count = std::min(count, BlockSize - position);
    const int offset = offsetOf(block, position);
    bytes_.replace(offset, count, QByteArray(count, '\0'));
    for (int i = 0; i < count; ++i)
        known_.reset(std::size_t(offset + i));
}

void CardImage::forgetBlock(int block)
{
    forget(block, 0, BlockSize);
}

void CardImage::fillUnknownFrom(const CardImage &other)
{
    for (int offset = 0; offset < ImageSize; ++offset) {
        if (!known_.test(std::size_t(offset)) && other.known_.test(std::size_t(offset))) {
            bytes_[offset] = other.bytes_[offset];
            known_.set(std::size_t(offset));
        }
    }
}

std::optional<QByteArray> CardImage::knownBytes(int block, int position, int count) const
{
    for (int i = 0; i < count; ++i) {
        if (!known(block, position + i))
            return std::nullopt;
    }
    return bytes_.mid(offsetOf(block, position), count);
}

std::optional<Block> CardImage::knownBlock(int block) const
{
    const std::optional<QByteArray> bytes = knownBytes(block, 0, BlockSize);
    return bytes ? Block::FromBytes(*bytes) : std::nullopt;
}

std::optional<QByteArray> CardImage::keyA(int sector) const
{
    return knownBytes(TrailerBlock(sector), 0, KeySize);
}

void CardImage::setKeyA(int sector, const QByteArray &key)
{
    setBytes(TrailerBlock(sector), 0, key.left(KeySize));
}

std::optional<QByteArray> CardImage::accessBytes(int sector) const
{
    return knownBytes(TrailerBlock(sector), AccessOffset, 3);
}

std::optional<QByteArray> CardImage::keyB(int sector) const
{
    return knownBytes(TrailerBlock(sector), KeyBOffset, KeySize);
}

char UidCheckByte(const QByteArray &uid)
{
    char check = 0;
    for (char byte : uid.left(CardImage::UidSize))
        check ^= byte;
    return check;
}

bool UidCheckByteMatches(const QByteArray &block0)
{
    return block0.size() > CardImage::UidSize && block0[CardImage::UidSize] == UidCheckByte(block0);
}

} // namespace kavrel::card
