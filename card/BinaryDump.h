#pragma once

#include "card/DumpFile.h"

namespace kavrel::card {

// 4096 raw bytes, blocks 0-255 in order (.bin, .mfd). 1024 bytes are read as
// sectors 0-15 of a smaller card, the rest left unknown. Unknown bytes are
// written as 00.
DumpLoad ParseBinaryDump(const QByteArray &contents, const QString &fileName);
QByteArray FormatBinaryDump(const CardImage &image);

} // namespace kavrel::card
