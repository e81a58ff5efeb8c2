#include "cli/TextColour.h"

#include <unistd.h>

namespace kavrel::cli {

bool ColourWanted()
{
    return ColourWanted(isatty(STDOUT_FILENO) == 1, qgetenv("NO_COLOR"));
}

bool ColourWanted(bool stdoutIsTerminal, const QByteArray &noColor)
{
    return stdoutIsTerminal && noColor.isEmpty();
}

QString Painted(const QString &text, Colour colour, bool on)
{
    if (!on)
        return text;
    const char *escape = "";
    switch (colour) {
    case Colour::Heading:
        escape = "\033[1m";
        break;
    case Colour::Key:
        escape = "\033[32m";
        break;
    case Colour::Access:
        escape = "\033[36m";
        break;
    case Colour::Alarm:
        escape = "\033[1;31m";
        break;
    case Colour::Value:
        escape = "\033[35m";
        break;
    case Colour::Unknown:
        escape = "\033[33m";
        break;
    }
    return QString::fromLatin1(escape) + text + QStringLiteral("\033[0m");
}

} // namespace kavrel::cli
