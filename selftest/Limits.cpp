#include "selftest/Limits.h"

namespace kavrel::selftest {

const QStringList &TestCommands()
{
    static const QStringList commands{QStringLiteral("S"),   QStringLiteral("V"),   QStringLiteral("G"),
                                      QStringLiteral("H60"), QStringLiteral("I60"), QStringLiteral("N60"),
                                      QStringLiteral("O60")};
    return commands;
}

QMap<QString, double> Limits::DefaultReplyMs()
{
    // Generous for any sound reader: a run of ten sectors' reply alone, 967
    // bytes, takes 84 ms on the wire at 115200 baud.
    return {{QStringLiteral("S"), 100},   {QStringLiteral("V"), 100},   {QStringLiteral("G"), 100},
            {QStringLiteral("H60"), 150}, {QStringLiteral("I60"), 150}, {QStringLiteral("N60"), 300},
            {QStringLiteral("O60"), 1500}};
}

} // namespace kavrel::selftest
