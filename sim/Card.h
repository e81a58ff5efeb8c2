#pragma once

#include <QByteArray>

#include <optional>

// A MIFARE Classic 4K card: 256 blocks of 16 bytes in 40 sectors (0-31 of 4
// blocks, 32-39 of 16), the last block of each sector its trailer: key A
// (bytes 0-5), access bytes (6-8), general-purpose byte (9), key B (10-15).
// Every access authenticates to the block's sector with key A and then obeys
// the sector's access conditions for key A.
class Card {
public:
    static constexpr int BlockCount = 256;
    static constexpr int BlockSize = 16;
    static constexpr int ImageSize = BlockCount * BlockSize;
    static constexpr int SectorCount = 40;
    static constexpr int UidSize = 4;

    // A fresh card: block 0 holds the 4-byte UID, its check byte and the
    // card type bytes; every trailer holds keys FFFFFFFFFFFF and the
    // transport access bytes FF 07 80 with general-purpose byte 69.
    explicit Card(const QByteArray &uid);

    // A card from a raw dump of blocks 0 to 255 in order; none unless the
    // image is exactly 4096 bytes.
    static std::optional<Card> FromImage(const QByteArray &image);
    QByteArray image() const { return memory_; }

    QByteArray uid() const { return memory_.left(UidSize); }
    // The block as stored, keys included (for inspection, not a card access).
    QByteArray block(int block) const;

    enum class Outcome { Done, WrongKey, Denied, Locked };

    struct Read {
        Outcome outcome = Outcome::Done;
        QByteArray bytes;
    };
    // Block numbers are 0-255, keys 6 bytes.
    // One block; in a trailer key A reads as zeros, and so does key B when key
    // A may not read it.
    Read readBlock(const QByteArray &keyA, int block) const;
    // Data blocks 0 to count - 1 of a sector, back to back.
    Read readDataBlocks(const QByteArray &keyA, int sector, int count) const;

    struct Write {
        Outcome outcome = Outcome::Done;
        QByteArray written; // the block as written, key A as zeros
        bool lockedSector = false; // the new trailer's access bytes disagree
    };
    // bytes must be 16 bytes. Refused without any change when key A may not
    // write what changes; block 0, the manufacturer block, is never written.
    // A trailer whose access bytes are inconsistent is stored as given and
    // locks its sector.
    Write writeBlock(const QByteArray &keyA, int block, const QByteArray &bytes);

    // A sector whose trailer's access bytes are inconsistent refuses every
    // access, as a real card does.
    bool sectorLocked(int sector) const;

private:
    Card() = default;
    QByteArray trailerOf(int sector) const;
    Outcome authenticate(const QByteArray &keyA, int sector) const;

    QByteArray memory_;
};
