#pragma once

#include "card/Uid.h"
#include "link/Cancellation.h"
#include "result/Result.h"
#include "station/CardJobObserver.h"

#include <QString>

namespace kavrel::link {
class ReaderLink;
}
namespace kavrel::reader {
class ReaderSession;
}

namespace kavrel::station {

// The UID of the card in the field (G). Refused when the field is empty
// ("no card in the field (...)"), the reader did not answer or its card ID
// is not hexadecimal ("card ID: ...").
result::Result<card::Uid> AskCardUid(reader::ReaderSession &session);

// How a job on the one card in the field begins: the reader opened on the
// device (OpenReader) with cancel giving up its waits, then the card named
// on the session that does the job, which from then on expects that card.
// The observer hears readerOpened and cardFound. A failure when the port did
// not open, the reader did not answer or no card answered.
result::Result<card::Uid> TakeUpCard(link::ReaderLink &link, reader::ReaderSession &session, const QString &device,
                                     const link::Cancellation &cancel, CardJobObserver &observer);

} // namespace kavrel::station
