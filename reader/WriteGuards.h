#pragma once

#include "card/HexText.h"
#include "reader/Namespace.h"
#include "result/Result.h"

#include <QByteArray>
#include <QString>

namespace kavrel::reader {

// Refusals made before anything is sent: the reader takes a body apart by
// position, so a short or non-hexadecimal key or data field shifts every field
// after it; a trailer whose access bytes disagree with their inverted copies
// locks its sector for good; a sector run reply holds at most ten sectors of
// three data blocks.

inline constexpr int TrailerTailDigits = 20;

// What the user agreed to on the command line.
struct WriteConsent {
    bool block0 = false;         // --block0: block 0 may be written
    bool allowPermanent = false; // --allow-permanent: see CheckTrailerAccess
};

// what names the field in the message ("key", "new key").
Check CheckKey(const QByteArray &key, const QString &what = QStringLiteral("key"));

// The access bytes (six hexadecimal digits) of a trailer about to be written.
// Inconsistent ones are always refused. Without allowPermanent so are those
// that fix something for good or keep key A from writing key A and the access
// bits: this tool authenticates with key A only.
Check CheckTrailerAccess(const QByteArray &accessDigits, bool allowPermanent);

// Block 0 (32 hexadecimal digits) with a check byte that is not the XOR of
// its UID makes the card unreadable for good.
Check CheckBlock0(const QByteArray &data);

// Exactly 32 hexadecimal digits.
Check CheckBlockDigits(const QByteArray &data);

// 32 hexadecimal digits for a block: block 0 only with consent.block0 and a
// matching check byte, a trailer's access bytes as CheckTrailerAccess says.
Check CheckBlockData(int block, const QByteArray &data, const WriteConsent &consent = {});
// The last ten bytes of a trailer: access bytes, general-purpose byte, key B.
Check CheckTrailerTail(const QByteArray &tail, bool allowPermanent = false);
Check CheckSectorRun(int firstSector, int count);

} // namespace kavrel::reader
