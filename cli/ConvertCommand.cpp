#include "cli/DumpFiles.h"
#include "cli/Output.h"
#include "cli/Subcommands.h"

using kavrel::card::CardImage;
using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

struct ConvertOptions {
    std::string input;
    std::string output;
};

Check runConvert(const ConvertOptions &options, const CommonOptions &common, Output &out)
{
    const QString input = QString::fromStdString(options.input);
    const QString output = QString::fromStdString(options.output);
    if (const Check claimed = ClaimStandardOutput(output, QStringLiteral("a dump file"), out); !claimed.ok())
        return claimed;
    if (const Check target = CheckDumpTarget(output, common); !target.ok())
        return target;
    const Result<CardImage> image = LoadDump(input, common, out);
    if (!image.ok())
        return image.failure();
    if (const Check saved = SaveDump(output, image.value(), common, out); !saved.ok())
        return saved;
    out.set("input", input);
    out.set("output", output);
    out.set("unknownBytes", image.value().unknownByteCount());
    out.line(QStringLiteral("%1 written from %2")
                 .arg(IsStandardStream(output) ? QStringLiteral("standard output") : output, input));
    return {};
}

} // namespace

void SetupConvertCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<ConvertOptions>();
    auto *sub = app.add_subcommand("convert",
                                   "convert a dump file to another format, by the files' extensions "
                                   "(files without one: --format; - to read: --format, else what its contents "
                                   "show; - to write: --format, default json)");
    sub->add_option("IN", options->input, "dump file to read, - for standard input (in any format)")->required();
    sub->add_option("OUT", options->output, "dump file to write, - for standard output (not with --json)")->required();
    sub->footer(R"(Examples:
  kavrel-m1-cli convert card.mct card.json
  kavrel-m1-cli convert - card.bin < card.mct
  kavrel-m1-cli convert card.bin - | less)");
    ChooseOnCallback(sub, run, options, runConvert);
}

} // namespace kavrel::cli
