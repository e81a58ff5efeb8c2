#pragma once

#include "reader/ReaderSession.h"
#include "ui/operations/OperationResult.h"

namespace kavrel::operations {

// Read sector and read multiple sectors: the reply's length alone says how
// many blocks or sectors there are to list.

OperationResult ReadSectorOutcome(const reader::ReaderAnswer<QList<QByteArray>> &read, int sector);

// Only runs within sectors 0-31 (sectors of three data blocks) are asked for.
bool SectorRunSupported(int firstSector, int count);
// Sector numbers on the lines count on from the first sector asked for.
OperationResult SectorRunOutcome(const reader::ReaderAnswer<QList<QList<QByteArray>>> &read, int firstSector);

} // namespace kavrel::operations
