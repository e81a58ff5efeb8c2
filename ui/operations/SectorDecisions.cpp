#include "ui/operations/SectorDecisions.h"

#include "card/CardGeometry.h"
#include "protocol/Fields.h"
#include "reader/WriteGuards.h"
#include "ui/operations/FailureCause.h"
#include "ui/operations/StatusLines.h"

using kavrel::protocol::AddressText;
using kavrel::reader::CheckSectorRun;
using kavrel::reader::ReaderAnswer;

namespace kavrel::operations {

namespace {

void listSector(OperationResult &result, int sector, const QList<QByteArray> &blocks)
{
    result.lines.append(ResultLine("Read Sector", AddressText(sector)));
    for (int n = 0; n < blocks.size(); ++n) {
        result.dataText = blocks[n];
        result.lines.append(ResultLine(QStringLiteral("Read Block %1 Data").arg(n), result.dataText));
    }
}

} // namespace

OperationResult ReadSectorOutcome(const ReaderAnswer<QList<QByteArray>> &read, int sector)
{
    if (!read.ok())
        return {{FailureLine}, false, {}, FailureCause(read)};
    OperationResult result{{}, true, {}, {}};
    listSector(result, sector, read.value());
    return result;
}

bool SectorRunSupported(int firstSector, int count)
{
    return !CheckSectorRun(firstSector, count);
}

OperationResult SectorRunOutcome(const ReaderAnswer<QList<QList<QByteArray>>> &read, int firstSector)
{
    if (!read.ok())
        return {{FailureLine}, false, {}, FailureCause(read)};
    OperationResult result{{}, true, {}, {}};
    for (int i = 0; i < read.value().size(); ++i)
        listSector(result, firstSector + i, read.value()[i]);
    return result;
}

} // namespace kavrel::operations
