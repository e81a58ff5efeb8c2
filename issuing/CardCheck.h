#pragma once

#include "card/CardImage.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace kavrel::issuing {

// Whether a card laid for a job may take it, and what it takes. A card
// that holds, block by block, what it had from the factory (data blocks of
// 00, the transport trailer) or what the job gives this card is the job's to
// write; anything else is data of another use that the job must not write
// over. Block 0, the maker's, is never compared nor written.
//
// held is the card as read: a sector that no key opened has no byte known,
// and a trailer's key A is the key that opened it. issued is what the job
// gives the card (IssuedImage).

// The first block, in card order, that holds something else.
struct ForeignBlock {
    int block = 0;
    // Its sector opened with none of the keys: block is its trailer, and
    // nothing of the sector is known.
    bool unopened = false;
    // The block as read: 16 bytes, those the read did not give as 00 and
    // listed in unknown.
    QByteArray bytes;
    QList<int> unknown;
};

// Bytes that either image does not know are not compared.
std::optional<ForeignBlock> FirstForeignBlock(const card::CardImage &held, const card::CardImage &issued);

// The blocks holding a byte the issued card knows and the card does not
// hold (another byte, or one the read did not give): what the job writes.
QList<int> DifferingBlocks(const card::CardImage &held, const card::CardImage &issued);

} // namespace kavrel::issuing
