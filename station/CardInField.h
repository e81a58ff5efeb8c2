#pragma once

#include "card/Uid.h"
#include "link/Cancellation.h"
#include "result/Result.h"
#include "station/CardJobObserver.h"

#include <QString>

#include <functional>
#include <optional>

namespace kavrel::reader {
class ReaderSession;
}

namespace kavrel::station {

// The UID of the card in the field (G). Refused when the field is empty
// ("no card in the field (...)"), the reader did not answer or its card ID
// is not hexadecimal ("card ID: ...").
result::Result<card::Uid> AskCardUid(reader::ReaderSession &session);

// A job on the one card in the field: the reader opened on the device
// (OpenReader) with cancel giving up its waits, then the card named on the
// session that does the work, which from then on expects that card, then
// the work. The observer hears readerOpened and cardFound. Why the work did
// not start: the port did not open, the reader did not answer or no card
// answered; none once it ran.
std::optional<result::Failure>
WithCardInField(const QString &device, const link::Cancellation &cancel, CardJobObserver &observer,
                const std::function<void(reader::ReaderSession &session, const card::Uid &uid)> &work);

} // namespace kavrel::station
