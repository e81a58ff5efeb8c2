#include "cli/RestoreChoice.h"

#include "card/NumberRanges.h"
#include "cli/AllowPermanentFlag.h"
#include "cli/DumpFiles.h"
#include "cli/KeyChoice.h"
#include "cli/Output.h"
#include "cli/RefusalWords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

using kavrel::card::BlockAddress;
using kavrel::card::BlocksInSector;
using kavrel::card::Key;
using kavrel::card::NamedRanges;
using kavrel::card::SectorCount;
using kavrel::card::SectorOfBlock;
using kavrel::reader::RestoreOptions;
using kavrel::reader::RestoreStep;
using kavrel::result::Check;
using kavrel::result::FailureKind;
using kavrel::result::Result;
using kavrel::station::PreparedRestore;
using kavrel::station::PrepareRestore;
using kavrel::station::RestoreTemplate;

namespace kavrel::cli {

namespace {

QString whatText(const RestoreStep &step)
{
    switch (step.what) {
    case RestoreStep::What::Data:
        return QStringLiteral("data ") + QString::fromLatin1(step.data.hex());
    case RestoreStep::What::Trailer:
        return QStringLiteral("trailer ") + QString::fromLatin1(step.data.hex());
    case RestoreStep::What::Skip:
        break;
    }
    return QStringLiteral("skip: ") + RestoreSkipText(step.reason);
}

} // namespace

QString RestoreBlockName(int block)
{
    return QStringLiteral("block %1 (sector %2)").arg(block).arg(SectorOfBlock(block));
}

void AddRestoreSwitches(CLI::App *sub, RestoreSwitches &switches, const std::string &verifyHelp)
{
    sub->add_flag("--block0", switches.restore.block0, "write block 0 too, only when its check byte matches the UID");
    sub->add_flag("--trailers", switches.restore.trailers,
                  "write the sector trailers too, after each sector's data blocks; only with key A, the access "
                  "bytes and key B known, never with inconsistent access bytes");
    AddAllowPermanentFlag(*sub, switches.restore.allowPermanent);
    sub->add_flag("--trust-key-b", switches.restore.trustKeyB,
                  "write trailers from .bin, .mfd and .eml files even where key A cannot read key B: those files "
                  "cannot mark it unknown, so use this only when the file holds the card's real key B");
    sub->add_flag("--verify", switches.verify, verifyHelp);
    sub->add_flag("--dry-run", switches.dryRun, "print the plan (block, key, what) and send nothing");
}

Result<PreparedRestore> ChosenRestore(const QString &path, const RestoreOptions &options, const CommonOptions &common,
                                      Output &out)
{
    const Result<LoadedDump> file = LoadDumpAndFormat(path, common, out);
    if (!file.ok())
        return file.failure();
    const Result<QList<Key>> given = CandidateKeys(common);
    if (!given.ok())
        return given.failure();
    const LoadedDump &loaded = file.value();
    const RestoreTemplate source{path, loaded.image, loaded.format,
                                 IsStandardStream(path) ? std::nullopt : std::optional(loaded.contents)};
    return PrepareRestore(source, given.value(), options);
}

void ReportSectorsUnknownInFile(const QList<RestoreStep> &plan, Output &out)
{
    QSet<int> planned;
    for (const RestoreStep &step : plan)
        planned.insert(SectorOfBlock(step.block));
    QList<int> sectors;
    QList<int> blocks;
    QJsonArray json;
    for (int sector = 0; sector < SectorCount; ++sector) {
        if (planned.contains(sector))
            continue;
        sectors.append(sector);
        json.append(sector);
        for (int b = 0; b < BlocksInSector(sector); ++b)
            blocks.append(BlockAddress(sector, b));
    }
    out.set("sectorsUnknownInFile", json);
    if (sectors.isEmpty())
        return;
    out.line(QStringLiteral("%1 (%2): unknown in the file, not written")
                 .arg(NamedRanges(QStringLiteral("sector"), QStringLiteral("sectors"), sectors),
                      NamedRanges(QStringLiteral("block"), QStringLiteral("blocks"), blocks)));
}

Check PrintRestorePlan(const PreparedRestore &prepared, Output &out)
{
    const QList<RestoreStep> &plan = prepared.plan;
    const QList<Key> &keys = prepared.keys;
    const QString keyText = keys.size() == 1
        ? QString::fromLatin1(keys.first().hex())
        : QStringLiteral("whichever of the %1 keys opens the sector").arg(keys.size());
    QJsonArray steps;
    int writes = 0;
    bool refused = false;
    for (const RestoreStep &step : plan) {
        const bool write = step.what != RestoreStep::What::Skip;
        writes += write ? 1 : 0;
        refused = refused || step.refused;
        out.line(RestoreBlockName(step.block) + ": " + whatText(step)
                 + (write ? QStringLiteral(" with key ") + keyText : QString()));
        QJsonObject entry{{"block", step.block}, {"sector", SectorOfBlock(step.block)}};
        if (write) {
            entry.insert(step.what == RestoreStep::What::Trailer ? "trailer" : "data",
                         QString::fromLatin1(step.data.hex()));
            if (keys.size() == 1)
                entry.insert("key", keyText);
        } else {
            entry.insert("skipped", RestoreSkipText(step.reason));
        }
        steps.append(entry);
    }
    out.set("dryRun", true);
    out.set("candidateKeys", int(keys.size()));
    out.set("plan", steps);
    ReportSectorsUnknownInFile(plan, out);
    out.line(
        QStringLiteral("dry run: %1, %2 skipped; nothing was sent")
            .arg(Counted(writes, QStringLiteral("block would be written"), QStringLiteral("blocks would be written")))
            .arg(plan.size() - writes));
    return refused ? Check(Said(FailureKind::Incomplete)) : Check();
}

} // namespace kavrel::cli
