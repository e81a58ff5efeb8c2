#pragma once

#include "card/DumpFile.h"

namespace kavrel::card {

// One block per line as 32 hexadecimal digits, 256 lines (64 are read as
// sectors 0-15 of a smaller card). Unknown bytes are written as 00.
DumpLoad ParseEmlDump(const QByteArray &contents, const QString &fileName);
QByteArray FormatEmlDump(const CardImage &image);

} // namespace kavrel::card
