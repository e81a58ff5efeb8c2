#pragma once

#include "card/CardFacts.h"

#include <QStringList>

namespace kavrel::cli {

// The card as text for people: a legend, block 0 decoded, the application
// directory, then each sector with its keys, access bytes and every block with
// what key A and key B may do with it. Unknown bytes show as "??". colour adds
// ANSI colours (TextColour.h).
QStringList CardViewLines(const card::CardFacts &facts, bool colour);

} // namespace kavrel::cli
