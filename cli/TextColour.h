#pragma once

#include <QString>

namespace kavrel::cli {

// ANSI colours for results on standard output, used only when it is a
// terminal and NO_COLOR is unset or empty (the common convention), so that
// files and pipes get plain text.

enum class Colour { Heading, Key, Access, Alarm, Value, Unknown };

// Whether standard output gets colours.
bool ColourWanted();
// The same decision from its inputs.
bool ColourWanted(bool stdoutIsTerminal, const QByteArray &noColor);

// text wrapped in the colour's escape and a reset; text itself when off.
QString Painted(const QString &text, Colour colour, bool on);

} // namespace kavrel::cli
