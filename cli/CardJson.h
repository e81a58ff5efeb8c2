#pragma once

#include "card/CardFacts.h"

#include <QJsonObject>

namespace kavrel::cli {

// The same facts as CardView for scripts: "block0", "applicationDirectory" and
// "sectors"; every unknown byte, key or answer is null.
QJsonObject CardJson(const card::CardFacts &facts);

} // namespace kavrel::cli
