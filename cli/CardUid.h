#pragma once

#include "result/Result.h"

#include <QByteArray>

namespace kavrel::reader {
class ReaderSession;
}

namespace kavrel::cli {

class Output;

// The UID of the card in the field, as 8 upper-case hexadecimal digits (G).
// Refused when the field is empty or the reader did not answer.
result::Result<QByteArray> AskCardUid(reader::ReaderSession &session);

// A card command first asks the UID on the session that then runs the job,
// so its report names the card the job met, with no second call that could
// meet another card: "uid" in the JSON document and "card UID" as the first
// line. The session then expects that card (ReaderSession::expectCard).
// Refused when no card answers.
result::Result<QByteArray> NameCard(reader::ReaderSession &session, Output &out);

} // namespace kavrel::cli
