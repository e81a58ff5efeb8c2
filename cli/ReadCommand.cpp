#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"
#include "cli/CardSession.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/Subcommands.h"
#include "reader/ReaderSession.h"

using kavrel::card::Key;
using kavrel::card::ParseBlockAddress;
using kavrel::card::SectorOfBlock;
using kavrel::card::Uid;
using kavrel::reader::ReaderSession;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

struct ReadOptions {
    std::string block;
};

Check runRead(const ReadOptions &options, const CommonOptions &common, Output &out)
{
    const Result<int> block = ParseBlockAddress(QString::fromStdString(options.block));
    if (!block.ok())
        return block.failure();
    const Result<Key> key = ChosenKey(common);
    if (!key.ok())
        return key.failure();
    return WithCardSession(common, out, [&](ReaderSession &session, const Uid &) -> Check {
        const auto read = session.readBlock(key.value(), block.value());
        out.set("block", block.value());
        out.set("sector", SectorOfBlock(block.value()));
        if (!read.ok())
            return Failure{read.kind(),
                           QStringLiteral("read block %1: %2")
                               .arg(block.value())
                               .arg(session.diagnoseRefusal(read, SectorOfBlock(block.value())))};
        out.set("data", QString::fromLatin1(read.value().hex()));
        out.line(QString::fromLatin1(read.value().hex()));
        return {};
    });
}

} // namespace

void SetupReadCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<ReadOptions>();
    auto *sub = app.add_subcommand("read", "read one block with key A (H60)");
    sub->add_option("BLOCK", options->block, "block: absolute number 0-255, or SECTOR:BLOCK such as 1:0")->required();
    sub->footer(R"(Examples:
  kavrel-m1-cli read 1:0
  kavrel-m1-cli --com 3 read 4 --key A0A1A2A3A4A5)");
    ChooseOnCallback(sub, run, options, runRead);
}

} // namespace kavrel::cli
