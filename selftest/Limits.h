#pragma once

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace kavrel::selftest {

// The commands the production test sends, in the order its reports list them.
const QStringList &TestCommands();

// The most tries the detect step takes: each G waits for its reply, and a
// test that runs for minutes is a typing mistake.
inline constexpr int MaxDetectTries = 1000;

// What a unit must do to pass; the defaults suit any sound reader at 115200
// baud with a card on it.
struct Limits {
    // The version text (V) must match it somewhere; the empty pattern matches
    // any text.
    QRegularExpression version;
    // G is sent detectTries times and must see a card at least detectMin times.
    int detectTries = 20;
    int detectMin = 20;
    // The longest reply time of each command of TestCommands(), in ms.
    QMap<QString, double> replyMs = DefaultReplyMs();
    // The absolute number of the data block the write step writes and puts back.
    int scratchBlock = 4;

    static QMap<QString, double> DefaultReplyMs();
};

} // namespace kavrel::selftest
