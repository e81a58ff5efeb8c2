#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"
#include "cli/AllowPermanentFlag.h"
#include "cli/CardSession.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/RefusalWords.h"
#include "cli/Subcommands.h"
#include "cli/WriteReport.h"
#include "reader/ReaderSession.h"
#include "reader/WriteGuards.h"

using kavrel::card::Block;
using kavrel::card::Key;
using kavrel::card::ParseBlockAddress;
using kavrel::card::SectorOfBlock;
using kavrel::card::Uid;
using kavrel::reader::ParseBlockData;
using kavrel::reader::ReaderSession;
using kavrel::reader::ToolWritePolicy;
using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

struct WriteOptions {
    std::string block;
    std::string data;
    bool block0 = false;
    bool allowPermanent = false;
};

Check runWrite(const WriteOptions &options, const CommonOptions &common, Output &out)
{
    const Result<int> block = ParseBlockAddress(QString::fromStdString(options.block));
    if (!block.ok())
        return block.failure();
    const Result<Block> parsed = ParseBlockData(block.value(), QByteArray::fromStdString(options.data).toUpper(),
                                                ToolWritePolicy(options.block0, options.allowPermanent))
                                     .orRefused(RefusalText);
    if (!parsed.ok())
        return parsed.failure();
    const Block data = parsed.value();
    const Result<Key> key = ChosenKey(common);
    if (!key.ok())
        return key.failure();
    return WithCardSession(common, out, [&](ReaderSession &session, const Uid &) -> Check {
        const auto written = session.write(key.value(), block.value(), data);
        out.set("block", block.value());
        out.set("sector", SectorOfBlock(block.value()));
        if (!written.ok())
            return WriteFailure(session, written, block.value(), out);
        out.set("written", QString::fromLatin1(data.hex()));
        out.line(QStringLiteral("block %1 written: %2").arg(block.value()).arg(QString::fromLatin1(data.hex())));
        return {};
    });
}

} // namespace

void SetupWriteCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<WriteOptions>();
    auto *sub = app.add_subcommand("write",
                                   "write one block with key A (I60); a trailer's access bytes must be "
                                   "consistent and leave key A able to write the trailer again");
    sub->add_option("BLOCK", options->block, "block: absolute number 0-255, or SECTOR:BLOCK such as 1:0")->required();
    sub->add_option("DATA", options->data, "the block's 16 bytes as 32 hexadecimal digits")->required();
    sub->add_flag("--block0", options->block0,
                  "allow writing block 0, only when its check byte (byte 4) is the XOR of the UID");
    AddAllowPermanentFlag(*sub, options->allowPermanent);
    sub->footer(R"(Examples:
  kavrel-m1-cli write 1:0 00112233445566778899AABBCCDDEEFF)");
    ChooseOnCallback(sub, run, options, runWrite);
}

} // namespace kavrel::cli
