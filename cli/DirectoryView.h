#pragma once

#include "card/ApplicationDirectory.h"
#include "cli/ViewText.h"

#include <QStringList>

namespace kavrel::cli {

// The application directory as show prints it: whether there is one and its
// version, then per directory sector its CRC (checked) and info byte (the card
// publisher sector, checked), and every sector's ID, administration codes named.
void AppendDirectoryLines(QStringList &lines, const ViewText &view, const card::ApplicationDirectory &directory);

} // namespace kavrel::cli
