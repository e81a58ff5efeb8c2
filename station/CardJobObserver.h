#pragma once

#include "card/Uid.h"

namespace kavrel::station {

// What a front end hears while a job works on a card, on the job's thread.
// Every call has an empty default.
class CardJobObserver {
public:
    virtual ~CardJobObserver() = default;

    // The reader answered on its port.
    virtual void readerOpened() {}
    // The card the job works on, before anything is sent to it.
    virtual void cardFound(const card::Uid &) {}
    // done of total steps of the work on the card (a dump's reads, a
    // restore's writes).
    virtual void progress(int /*done*/, int /*total*/) {}
};

} // namespace kavrel::station
