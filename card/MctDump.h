#pragma once

#include "card/DumpFile.h"

namespace kavrel::card {

// Text: a line "+Sector: N", then the sector's blocks, one per line, as 32
// upper-case hexadecimal digits with "-" for each unknown digit. Sectors not
// read are left out. Blank lines and "#" comment lines are ignored on reading.
DumpLoad ParseMctDump(const QByteArray &contents, const QString &fileName);
QByteArray FormatMctDump(const CardImage &image);

} // namespace kavrel::card
