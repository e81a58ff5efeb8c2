#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"
#include "cli/CardUid.h"
#include "cli/Namespace.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/Subcommands.h"
#include "config/ExitStatus.h"
#include "reader/ReaderSession.h"

namespace kavrel::cli {

namespace {

struct ReadOptions {
    std::string block;
};

int runRead(const ReadOptions &options, const CommonOptions &common, Output &out)
{
    const Result<int> parsed = ParseBlockAddress(QString::fromStdString(options.block));
    if (!parsed.ok()) {
        out.error(parsed.message());
        return ExitUsage;
    }
    const int block = parsed.value();
    QByteArray key;
    ReaderLink link;
    if (const int status = OpenReaderWithKey(common, out, link, key); status != ExitDone)
        return status;
    ReaderSession session(link);
    if (!NameCard(session, out))
        return ExitRefused;
    const auto read = session.readBlock(key, block);
    out.set("block", block);
    out.set("sector", SectorOfBlock(block));
    if (!read.ok()) {
        out.error(QStringLiteral("read block %1: %2").arg(block).arg(FailureWithCause(session, read, SectorOfBlock(block))));
        return ExitRefused;
    }
    out.set("data", QString::fromLatin1(read.value()));
    out.line(QString::fromLatin1(read.value()));
    return ExitDone;
}

} // namespace

void SetupReadCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<ReadOptions>();
    auto *sub = app.add_subcommand("read", "read one block with key A (H60)");
    sub->add_option("BLOCK", options->block, "block: absolute number 0-255, or SECTOR:BLOCK such as 1:0")
        ->required();
    sub->footer(R"(Examples:
  kavrel-m1-cli read 1:0
  kavrel-m1-cli --com 3 read 4 --key A0A1A2A3A4A5)");
    ChooseOnCallback(sub, run, options, runRead);
}

} // namespace kavrel::cli
