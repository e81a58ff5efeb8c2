#pragma once

#include <QByteArray>
#include <QString>

namespace kavrel::sim {

// One line of the emulator's standard input, taken apart:
//   in          the card goes into the field
//   out         the card leaves the field
//   card FILE   the card of a dump file goes into the field in place of the last
//   uid HEX     a fresh factory card with this 4-byte UID does
// Blank lines are nothing; anything else is refused with a line that says why.
struct InputCommand {
    enum class Kind { Nothing, In, Out, CardFile, Uid, Refused };
    Kind kind = Kind::Nothing;
    QString file;    // CardFile: the path as given
    QByteArray uid;  // Uid: exactly 4 bytes
    QString refusal; // Refused: what is wrong and what would do
};

InputCommand ParseInputLine(const QByteArray &line);

} // namespace kavrel::sim
