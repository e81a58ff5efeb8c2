#pragma once

#include "link/LinkDiagnostics.h"

#include <QString>

namespace kavrel::reader {

// Why an exchange failed, in the operator's words, with the keys a reply
// carried masked (protocol/MaskedKeys.h): the session's one way of wording
// an exchange. command names the request ("I60 for block 7").
QString ExchangeCause(const link::ExchangeDetail &detail, const QString &command);

// Why a resynchronisation gave up: what came in answer to S besides its own
// reply (frames with a wrong checksum, replies to other commands) before the
// last wait ended as last did. Frames that were no sound reply say more
// than the silence after them.
QString ResynchronisationFailure(const link::ExchangeDetail &last, int wrongChecksums, int otherReplies);

} // namespace kavrel::reader
