#pragma once

#include "card/CardGeometry.h"
#include "card/FixedBytes.h"

#include <QByteArray>
#include <QList>

#include <bitset>
#include <optional>

namespace kavrel::card {

// The contents of a whole card as far as they are known: 4096 bytes, blocks
// 0-255 back to back, and a mark per byte that says whether it was read.
// Unknown bytes read as 00. A trailer holds key A (bytes 0-5), the access
// bytes (6-8), the general-purpose byte (9) and key B (10-15); a card never
// shows key A, so a dump puts the key that opened the sector there.
class CardImage {
public:
    static constexpr int KeySize = card::KeySize;
    static constexpr int UidSize = 4;
    static constexpr int AccessOffset = 6;
    static constexpr int GeneralPurposeOffset = 9;
    static constexpr int KeyBOffset = 10;

    // Every byte unknown.
    CardImage() = default;
    // Every byte known, from 4096 raw bytes; none for any other size.
    static std::optional<CardImage> FromBytes(const QByteArray &bytes);

    // All 4096 bytes, unknown ones as 00.
    QByteArray bytes() const { return bytes_; }
    // Block numbers are 0-255 and byte positions within a block 0-15.
    QByteArray block(int block) const;
    bool known(int block, int position) const;
    // Every byte of the block is known.
    bool blockKnown(int block) const;
    // The block as a value when every byte of it is known.
    std::optional<Block> knownBlock(int block) const;
    // At least one byte of the block is known.
    bool blockTouched(int block) const;
    // The positions of the block's unknown bytes, in order.
    QList<int> unknownPositions(int block) const;
    // At least one byte of the sector is known.
    bool sectorTouched(int sector) const;
    // Every byte of the card is known.
    bool complete() const;
    int unknownByteCount() const;

    // Stores 16 bytes and marks them known.
    void setBlock(int block, const QByteArray &bytes);
    // Stores bytes at a position within a block and marks them known; bytes
    // beyond the block's end are left out.
    void setBytes(int block, int position, const QByteArray &bytes);
    // Marks bytes unknown again (they read as 00), within the block.
    void forget(int block, int position, int count);
    void forgetBlock(int block);
    // Takes every byte this image does not know, and its mark, from other.
    void fillUnknownFrom(const CardImage &other);

    // Key A, the access bytes (6-8), key B: none unless every byte is known.
    std::optional<QByteArray> keyA(int sector) const;
    void setKeyA(int sector, const QByteArray &key);
    std::optional<QByteArray> accessBytes(int sector) const;
    std::optional<QByteArray> keyB(int sector) const;

    bool operator==(const CardImage &other) const = default;

private:
    std::optional<QByteArray> knownBytes(int block, int position, int count) const;

    QByteArray bytes_ = QByteArray(ImageSize, '\0');
    std::bitset<ImageSize> known_;
};

// Block 0 holds the card's 4-byte UID, its check byte (the XOR of the four
// UID bytes), then SAK (byte 5) and ATQA (bytes 6-7) as the maker wrote them.
char UidCheckByte(const QByteArray &uid);
// True when block 0's byte 4 is the check byte of bytes 0-3.
bool UidCheckByteMatches(const QByteArray &block0);

} // namespace kavrel::card
