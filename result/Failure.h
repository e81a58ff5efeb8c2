#pragma once

#include <QString>

namespace kavrel::result {

// What kind of thing went wrong; callers branch on it, the message says it to
// the operator.
enum class FailureKind {
    Input,           // a value or a file's contents refused before anything is sent or written
    File,            // a file that cannot be read or written
    Port,            // the reader's port that cannot be opened
    Exchange,        // no complete reply came: silence, a broken frame, a gone device
    OutOfStep,       // a complete reply that answers another request
    Length,          // a reply of the wrong length
    Status,          // the reader refused the command with its status
    Echo,            // a write whose echo differs from what was sent
    Malformed,       // a complete reply of the right length and status whose field is not what the command answers
    Lost,            // the session can send nothing more: the reader stopped answering, the device is gone
    CardChanged,     // another card answered in the place of the one the run works on
    Incomplete,      // the run did what it could, and not all of it: bytes left unknown, blocks not written, files that
                     // differ
    Interrupted,     // the run was interrupted before its next request
    TestInterrupted, // the production test was interrupted while a step ran: no verdict on the unit
    Store,           // the records store that cannot be opened, read or written
};

// Every failure in the programs: its kind and one or more sentences for the
// operator that say what failed, where and, when there is one, the fix.
struct Failure {
    FailureKind kind = FailureKind::Input;
    QString message;
};

} // namespace kavrel::result
