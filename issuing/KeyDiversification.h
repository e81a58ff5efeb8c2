#pragma once

#include "card/FixedBytes.h"

#include <QByteArray>

namespace kavrel::issuing {

// A site's master key: AES-128, 16 bytes. It never leaves the process: files,
// records and messages name it by MasterKeyId (MasterKeyFile.h).
using MasterKey = card::FixedBytes<16>;

enum class KeyType { A, B };

// The AES-128 key diversification of AN10922: D = 0x01 || M, padded with 0x80
// then 0x00 to 32 bytes, and the CMAC of D under the master key, whose last
// block takes the second subkey because D was padded. m holds 1 to 30 bytes, so
// D is always padded.
// Unlike a plain CMAC of 0x01 || M, a short M is padded to two blocks, not one.
QByteArray DiversifyAes128(const MasterKey &master, const QByteArray &m);

// A card's own key for a sector: the first 6 bytes of the diversification of
// M = UID || sector number (1 byte) || 0x60 for key A, 0x61 for key B ||
// system (0 to 16 bytes that tell a site's systems apart).
card::Key DiversifiedKey(const MasterKey &master, const QByteArray &uid, int sector, KeyType type,
                         const QByteArray &system);

} // namespace kavrel::issuing
