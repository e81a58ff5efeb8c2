#pragma once

#include <QStringList>

namespace kavrel::operations {

// The block list follows the card's geometry (CardGeometry.h). Numbers in the
// lists are two decimal digits ("08" is 8).

// The block list for a sector: "00" to "03", or "00" to "15".
QStringList BlockListItems(int sector);
// A list item's decimal value.
int ListNumber(const QString &item);

} // namespace kavrel::operations
