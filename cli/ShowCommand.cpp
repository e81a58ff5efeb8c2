#include "card/CardFacts.h"
#include "cli/CardJson.h"
#include "cli/CardReading.h"
#include "cli/CardView.h"
#include "cli/DumpFiles.h"
#include "cli/Output.h"
#include "cli/Subcommands.h"
#include "cli/TextColour.h"

using kavrel::card::CardFacts;
using kavrel::card::CardImage;
using kavrel::card::ImageSize;
using kavrel::reader::DumpResult;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

struct ShowOptions {
    std::string file;
    bool card = false;
};

void show(const CardImage &image, Output &out)
{
    const CardFacts facts = DescribeCard(image);
    const QJsonObject document = CardJson(facts);
    for (auto it = document.begin(); it != document.end(); ++it)
        out.set(it.key(), it.value());
    out.set("unknownBytes", image.unknownByteCount());
    if (out.json())
        return;
    const bool colour = ColourWanted();
    for (const QString &line : CardViewLines(facts, colour))
        out.line(line);
}

Check showCard(const CommonOptions &common, Output &out)
{
    return ReadWholeCard(common, out, [&out](const DumpResult &result) -> Check {
        if (!result.stopped) {
            show(result.image, out);
            return WholeCardStatus(result);
        }
        const QString why = result.stopped->message;
        out.set("stopped", why);
        if (result.image.unknownByteCount() == ImageSize)
            return Failure{result.stopped->kind,
                           QStringLiteral("reading the card stopped before anything was read: %1").arg(why)};
        show(result.image, out);
        return Failure{result.stopped->kind,
                       QStringLiteral("reading the card stopped; shown is what was read before the stop: %1").arg(why)};
    });
}

Check runShow(const ShowOptions &options, const CommonOptions &common, Output &out)
{
    if (options.card == !options.file.empty())
        return Refused(QStringLiteral("give either FILE to show a dump file or --card to read the card"));
    if (options.card)
        return showCard(common, out);
    const QString path = QString::fromStdString(options.file);
    const Result<CardImage> image = LoadDump(path, common, out);
    if (!image.ok())
        return image.failure();
    out.set("file", path);
    show(image.value(), out);
    return {};
}

} // namespace

void SetupShowCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<ShowOptions>();
    auto *sub = app.add_subcommand(
        "show",
        "show a dump file (.mct, .json, .bin, .mfd, .eml), or with --card the card read as dump reads it: "
        "per sector the keys, the access bytes and what key A and key B may do with each block, "
        "inconsistent and permanent trailers, block 0 decoded, value blocks, the application directory "
        "with its CRC, unknown bytes as ??. Colours on a terminal unless NO_COLOR is set");
    sub->add_option("FILE", options->file,
                    "the dump file to show, - for standard input (in --format, else in the format its contents show)");
    sub->add_flag("--card", options->card, "read the card (keys from --key and --keys) instead of a file");
    sub->footer(R"(Examples:
  kavrel-m1-cli show card.mct
  kavrel-m1-cli --keys my.keys show --card
  kavrel-m1-cli dump --format mct - | kavrel-m1-cli show -)");
    ChooseOnCallback(sub, run, options, runShow);
}

} // namespace kavrel::cli
