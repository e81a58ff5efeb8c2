#pragma once

#include "card/Uid.h"
#include "result/Result.h"

#include <QString>

#include <string>

namespace kavrel::reader {
class ReaderSession;
}

namespace kavrel::cli {

class Output;

// A UID given on the command line; refused, naming the option or argument
// and showing what was given escaped, when it is not 8 or 14 hexadecimal
// digits.
result::Result<card::Uid> GivenUid(const std::string &given, const QString &name);

// A card command first asks the UID on the session that then runs the job,
// so its report names the card the job met, with no second call that could
// meet another card: "uid" in the JSON document and "card UID" as the first
// line. The session then expects that card (ReaderSession::expectCard).
// Refused when no card answers (station::AskCardUid).
result::Result<card::Uid> NameCard(reader::ReaderSession &session, Output &out);

} // namespace kavrel::cli
