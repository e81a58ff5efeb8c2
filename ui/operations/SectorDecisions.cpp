#include "ui/operations/SectorDecisions.h"

#include "card/CardGeometry.h"
#include "protocol/Commands.h"
#include "protocol/Fields.h"
#include "reader/WriteGuards.h"
#include "ui/operations/Namespace.h"
#include "ui/operations/StatusLines.h"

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

OperationResult ReadSectorOutcome(const Reply &reply, int sector)
{
    const auto blocks = JudgeReadSector(reply);
    if (!blocks.ok())
        return {{FailureLine}, false, {}};
    OperationResult result{{}, true, {}};
    listSector(result, sector, blocks.value());
    return result;
}

bool SectorRunSupported(int firstSector, int count)
{
    return CheckSectorRun(firstSector, count).ok();
}

OperationResult SectorRunOutcome(const Reply &reply, int firstSector)
{
    const auto sectors = JudgeReadSectorRun(reply);
    if (!sectors.ok())
        return {{FailureLine}, false, {}};
    OperationResult result{{}, true, {}};
    for (int i = 0; i < sectors.value().size(); ++i)
        listSector(result, firstSector + i, sectors.value()[i]);
    return result;
}

} // namespace kavrel::operations
