#pragma once

#include "sim/Card.h"
#include "sim/CommandHandler.h"
#include "sim/ReaderReply.h"

#include <QList>
#include <QRandomGenerator>

#include <optional>

namespace kavrel::sim {

// Ways the reader's card module can misbehave, for testing the program's side:
// a field that misses the card now and then, a slow card, writes that do not
// take. Card commands are G, H60, I60, N60 and O60.
struct ModuleFaults {
    int flakyFieldPercent = 0;     // chance that a card command finds no card, 0-100
    std::optional<quint32> seed;   // the same seed, the same misses; none: seeded from the clock
    int cardTimeMs = 0;            // extra wait before the reply to a card command
    QList<int> droppedWriteBlocks; // writes there are confirmed, but the card keeps its bytes

    bool operator==(const ModuleFaults &) const = default;
};

// A seed that differs from run to run.
quint32 ClockSeed();

struct ModuleHandled {
    Handled handled;
    QString fault; // what a fault did to the command, for the frame log; empty: nothing
};

// The card module with its faults switched on.
class FaultyModule {
public:
    explicit FaultyModule(const ModuleFaults &faults);

    // Carries out the body as HandleCommand does, on card (null: the field is
    // empty), but on no card when the field misses it, and on a copy of the
    // card when the body writes a block whose writes are dropped: the reply is
    // a real write's, the card stays as it was.
    ModuleHandled handle(const QByteArray &body, const ReaderIdentity &identity, Card *card);

    // The extra wait before this reply: the card time for a card command, none
    // for S, V and a request refused as malformed, which the reader answers
    // before it looks for the card.
    int cardTimeMs(const ReaderReply &reply) const;

private:
    ModuleFaults faults_;
    QRandomGenerator misses_;
};

} // namespace kavrel::sim
