#pragma once

#include "protocol/Reply.h"
#include "result/Failure.h"

#include <QByteArray>
#include <QString>

namespace kavrel::protocol {

// What a judge knows of its command, for the words of a refusal.
struct RefusalWords {
    QString command;      // "H60", or with what it was for: "H60 for block 8"
    QString lengths;      // the lengths the reply may have, in words
    QByteArray sent = {}; // what the reply must echo: the block data, or the trailer tail
    int echoPosition = 0; // where the echo stands
    // Digits of sent that are no key (a trailer tail ends in key B, which is
    // shown as asterisks); -1: all of them.
    int shownDigits = -1;
    // What a malformed reply does not hold: "a card ID of 8 hexadecimal digits".
    QString expected = {};
};

// Why a judge refuses the reply, in one sentence for the operator: a reply to
// another command, the reader's refusal with its status (a full-length reply,
// or the short STX-letter-status reply, which stays a Length failure), the
// reply's length beside the lengths the command's reply has, or the echo
// beside what was sent (keys in it masked), or what a malformed reply does
// not hold. The frame is shown with its control bytes escaped. An exchange that failed only names the command: the
// link tells why. The reader's statuses have no documented meanings, so none
// is given here.
result::Failure ReplyRefusal(result::FailureKind kind, const Reply &reply, const RefusalWords &words);

} // namespace kavrel::protocol
