#include "cli/SelftestPutBack.h"

#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"

using kavrel::card::BlockAddressName;
using kavrel::card::SectorOfBlock;
using kavrel::station::KeySource;
using kavrel::station::ModuleTestPlan;
using kavrel::station::ReferenceChange;

namespace kavrel::cli {

namespace {

QString keyOption(const ReferenceChange &change, const ModuleTestPlan &plan)
{
    switch (change.keySource) {
    case KeySource::Reference:
        return QStringLiteral(" --key <key A of sector %1 in %2>")
            .arg(SectorOfBlock(change.block))
            .arg(plan.referenceFile);
    case KeySource::Given:
        return QStringLiteral(" --key ") + QString::fromLatin1(plan.key.hex());
    case KeySource::Setting:
        break;
    }
    return {};
}

} // namespace

QStringList PutBackLines(const ReferenceChange &change, const QString &device, const ModuleTestPlan &plan)
{
    const QString kept = QString::fromLatin1(change.kept.hex());
    const QString now = change.holds
        ? QStringLiteral("holds %1").arg(QString::fromLatin1(change.holds->hex()))
        : QStringLiteral("may hold the test pattern %1").arg(QString::fromLatin1(change.pattern.hex()));
    const QString why = change.cause.isEmpty() ? QStringLiteral("the test could not put it back.")
                                               : QStringLiteral("it could not be put back: %1").arg(change.cause);
    return {QStringLiteral("THE REFERENCE CARD IS CHANGED: block %1 %2 in place of %3; %4")
                .arg(BlockAddressName(change.block), now, kept, why),
            QStringLiteral("Put it back before the next unit: kavrel-m1-cli --port %1%2 write %3 %4")
                .arg(device, keyOption(change, plan))
                .arg(change.block)
                .arg(kept)};
}

} // namespace kavrel::cli
