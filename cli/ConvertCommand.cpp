#include "cli/DumpFiles.h"
#include "cli/Output.h"
#include "cli/Subcommands.h"
#include "config/ExitStatus.h"

namespace {

struct ConvertOptions {
    std::string input;
    std::string output;
};

int runConvert(const ConvertOptions &options, const CommonOptions &common, Output &out)
{
    const QString input = QString::fromStdString(options.input);
    const QString output = QString::fromStdString(options.output);
    const auto image = LoadDump(input, common, out);
    if (!image || !SaveDump(output, *image, common, out))
        return ExitUsage;
    out.set("input", input);
    out.set("output", output);
    out.set("unknownBytes", image->unknownByteCount());
    out.line(QStringLiteral("%1 written from %2").arg(output, input));
    return ExitDone;
}

} // namespace

void SetupConvertCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<ConvertOptions>();
    auto *sub = app.add_subcommand("convert", "convert a dump file to another format, by the files' extensions");
    sub->add_option("IN", options->input, "dump file to read")->required();
    sub->add_option("OUT", options->output, "dump file to write")->required();
    ChooseOnCallback(sub, run, options, runConvert);
}
