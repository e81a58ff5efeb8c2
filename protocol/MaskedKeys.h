#pragma once

#include <QByteArray>

namespace kavrel::protocol {

// A reply frame (from its STX, whole or cut off) as a message may show it.
// The replies to H and I carry a block, and a trailer's holds key A's place
// and key B; a reply does not say which block it holds, so their digits
// there are shown as '*'. In a reply of the block reply's length those are
// positions 5-16 and 25-36 (the access bytes and the general-purpose byte
// between stay readable); in one of another length, cut off or garbled,
// every block digit is. Every other frame comes back as it is. Only the
// frames category (kavrel.frames) shows a frame's bytes unmasked.
QByteArray MaskedKeys(const QByteArray &frame);

} // namespace kavrel::protocol
