#pragma once

#include "card/CardImage.h"

#include <QByteArray>

#include <optional>

namespace kavrel::sim {

// A MIFARE Classic 4K card in the emulator's field, laid out as CardImage
// says. Every access authenticates to the block's sector with key A and then
// obeys the sector's access conditions for key A.
class Card {
public:
    // A fresh card, as FactoryCard lays it out.
    explicit Card(const QByteArray &uid);
    // A card holding every byte the dump knows; the others are as on a fresh
    // card of this UID.
    Card(const card::CardImage &dump, const QByteArray &uid);

    // A card from a raw dump of blocks 0 to 255 in order; none unless the
    // image is exactly 4096 bytes.
    static std::optional<Card> FromImage(const QByteArray &image);
    QByteArray image() const { return memory_.bytes(); }
    // The same, every byte known, for the dump files.
    const card::CardImage &dump() const { return memory_; }

    QByteArray uid() const { return memory_.block(0).left(card::CardImage::UidSize); }
    // The block as stored, keys included (for inspection, not a card access).
    QByteArray block(int block) const { return memory_.block(block); }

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
        QByteArray written;        // the block as written, key A as zeros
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
    explicit Card(const card::CardImage &complete)
        : memory_(complete)
    {}
    QByteArray trailerOf(int sector) const;
    Outcome authenticate(const QByteArray &keyA, int sector) const;

    card::CardImage memory_; // every byte known
};

} // namespace kavrel::sim
