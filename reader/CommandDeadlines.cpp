#include "reader/CommandDeadlines.h"

#include "link/ReaderLink.h"
#include "protocol/Commands.h"

using kavrel::link::LongTimeoutMs;
using kavrel::link::ReplyDeadlineMs;
using kavrel::protocol::LongestReply;

namespace kavrel::reader {

namespace {

// The most a sound reader takes from the request to its reply's last byte,
// the card's work included; the production test's default limits allow it
// the same.
unsigned readerMs(char letter)
{
    switch (letter) {
    case 'S':
    case 'V':
    case 'G':
        return 100;
    case 'H':
    case 'I':
        return 150;
    case 'N':
        return 300;
    case 'O':
        return 1500;
    default:
        return LongTimeoutMs;
    }
}

} // namespace

unsigned CommandDeadlineMs(char letter)
{
    return ReplyDeadlineMs(LongestReply(letter), readerMs(letter));
}

} // namespace kavrel::reader
