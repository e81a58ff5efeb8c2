#pragma once

#include "card/CardImage.h"

#include <QByteArray>

namespace kavrel::card {

// A card as it leaves the factory: block 0 holds the UID, its check byte, SAK
// 18 and ATQA 02 00 (a 4K card); the other data blocks are zeros; every
// trailer holds keys FFFFFFFFFFFF around the transport access bytes FF 07 80
// and general-purpose byte 69.

// Block 0 for a 4-byte UID.
QByteArray FactoryBlock0(const QByteArray &uid);
QByteArray FactoryTrailer();
// The whole card, every byte known.
CardImage FactoryCard(const QByteArray &uid);

} // namespace kavrel::card
