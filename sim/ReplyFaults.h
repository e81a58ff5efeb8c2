#pragma once

#include "sim/ReaderReply.h"

namespace kavrel::sim {

// Ways a reader can misbehave, switched on for testing the program's side.
struct ReplyFaults {
    int delayMs = 0;          // wait before the first byte of a reply
    int gapMs = 0;            // wait between two bytes of a reply
    bool echo = false;        // the request frame comes back before the reply
    int noiseBytes = 0;       // bytes of noise before the reply's STX
    bool badChecksum = false; // the reply's checksum characters are wrong
    bool noReply = false;     // requests are neither answered nor carried out
    QByteArray status{};      // two characters in place of a success status "00"

    bool operator==(const ReplyFaults &) const = default;
};

// The bytes that go on the line in answer to a request frame.
QByteArray ReplyBytes(const QByteArray &requestFrame, const ReaderReply &reply, const ReplyFaults &faults);

} // namespace kavrel::sim
