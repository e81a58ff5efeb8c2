#include "card/CardDiff.h"
#include "card/NumberRanges.h"
#include "cli/DumpFiles.h"
#include "cli/Output.h"
#include "cli/Subcommands.h"

#include <QJsonArray>

#include <algorithm>

using kavrel::card::BlockDiff;
using kavrel::card::BlockSize;
using kavrel::card::CardDiff;
using kavrel::card::CardImage;
using kavrel::card::DifferingByte;
using kavrel::card::NamedRanges;
using kavrel::card::NumberRanges;
using kavrel::card::SectorDiff;
using kavrel::card::SectorKnowledge;
using kavrel::result::Check;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

struct DiffOptions {
    std::string first;
    std::string second;
};

// The block as 32 digits, "--" for each unknown byte.
QString blockText(const CardImage &image, int block)
{
    const QByteArray bytes = image.block(block);
    QString text;
    for (int i = 0; i < BlockSize; ++i)
        text += image.known(block, i) ? QString::fromLatin1(bytes.mid(i, 1).toHex().toUpper()) : QStringLiteral("--");
    return text;
}

QJsonArray jsonList(const QList<int> &numbers)
{
    QJsonArray list;
    for (int number : numbers)
        list.append(number);
    return list;
}

Check runDiff(const DiffOptions &options, const CommonOptions &common, Output &out)
{
    const QString firstPath = QString::fromStdString(options.first);
    const QString secondPath = QString::fromStdString(options.second);
    const Result<CardImage> first = LoadDump(firstPath, common, out);
    if (!first.ok())
        return first.failure();
    const Result<CardImage> second = LoadDump(secondPath, common, out);
    if (!second.ok())
        return second.failure();
    const CardDiff diff = CompareImages(first.value(), second.value());
    out.set("a", firstPath);
    out.set("b", secondPath);
    out.set("identicalSectors", jsonList(diff.identicalSectors));
    out.set("unknownInBoth", jsonList(diff.unknownInBoth));
    if (!diff.identicalSectors.isEmpty())
        out.line(QStringLiteral("identical sectors: %1").arg(NumberRanges(diff.identicalSectors)));
    if (!diff.unknownInBoth.isEmpty())
        out.line(QStringLiteral("unknown in both files: %1")
                     .arg(NamedRanges(QStringLiteral("sector"), QStringLiteral("sectors"), diff.unknownInBoth)));
    // Each side is labelled with its file, padded so the blocks line up.
    const int width = int(std::max(firstPath.size(), secondPath.size()));
    const QString firstLabel = firstPath.leftJustified(width);
    const QString secondLabel = secondPath.leftJustified(width);
    QJsonArray differing;
    for (const SectorDiff &sector : diff.differingSectors) {
        if (sector.knowledge != SectorKnowledge::Both) {
            const QString knower = sector.knowledge == SectorKnowledge::OnlyFirst ? firstPath : secondPath;
            out.line(QStringLiteral("sector %1: known only in %2").arg(sector.sector).arg(knower));
            differing.append(QJsonObject{{"sector", sector.sector}, {"knownOnlyIn", knower}});
            continue;
        }
        QJsonArray blocks;
        for (const BlockDiff &block : sector.blocks) {
            QString marks(2 * BlockSize, QLatin1Char(' '));
            QJsonArray positions;
            for (const DifferingByte &byte : block.bytes) {
                marks.replace(2 * byte.position, 2, QStringLiteral("^^"));
                positions.append(byte.position);
            }
            out.line(QStringLiteral("sector %1 block %2:").arg(sector.sector).arg(block.block));
            out.line(QStringLiteral("  %1 %2").arg(firstLabel, blockText(first.value(), block.block)));
            out.line(QStringLiteral("  %1 %2").arg(secondLabel, blockText(second.value(), block.block)));
            while (marks.endsWith(QLatin1Char(' ')))
                marks.chop(1);
            out.line(QStringLiteral("  %1 %2").arg(QString(width, QLatin1Char(' ')), marks));
            blocks.append(QJsonObject{{"block", block.block},
                                      {"a", blockText(first.value(), block.block)},
                                      {"b", blockText(second.value(), block.block)},
                                      {"positions", positions}});
        }
        differing.append(QJsonObject{{"sector", sector.sector}, {"blocks", blocks}});
    }
    out.set("differingSectors", differing);
    out.set("identical", diff.identical());
    const qsizetype differingCount = diff.differingSectors.size();
    out.line(diff.identical()          ? QStringLiteral("the dumps are identical")
                 : differingCount == 1 ? QStringLiteral("1 sector differs")
                                       : QStringLiteral("%1 sectors differ").arg(differingCount));
    // Files that differ are the run's finding, said on its last line.
    return diff.identical() ? Check() : Said(FailureKind::Incomplete);
}

} // namespace

void SetupDiffCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<DiffOptions>();
    auto *sub = app.add_subcommand("diff",
                                   "compare two dump files of any formats: identical sectors summarised, "
                                   "differing blocks shown under each file's name with the differing bytes "
                                   "marked, a sector only one file knows as one line (exit status 1 when "
                                   "they differ)");
    sub->add_option("A", options->first, "first dump file")->required();
    sub->add_option("B", options->second, "second dump file")->required();
    sub->footer(R"(Examples:
  kavrel-m1-cli diff before.mct after.json)");
    ChooseOnCallback(sub, run, options, runDiff);
}

} // namespace kavrel::cli
