#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"
#include "card/ValueBlock.h"
#include "cli/CardSession.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/Subcommands.h"
#include "cli/WholeNumber.h"
#include "cli/WriteReport.h"
#include "reader/ReaderSession.h"

#include <limits>

using kavrel::card::Block;
using kavrel::card::DecodeValueBlock;
using kavrel::card::EncodeValueBlock;
using kavrel::card::IsTrailer;
using kavrel::card::Key;
using kavrel::card::ParseBlockAddress;
using kavrel::card::SectorOfBlock;
using kavrel::card::Uid;
using kavrel::card::ValueBlockDecoding;
using kavrel::reader::ReaderSession;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

struct ValueReadOptions {
    std::string block;
};

struct ValueWriteOptions {
    std::string block;
    std::int32_t value = 0;
    int address = -1;
};

// A value block is a data block; a trailer written as one would lose its keys.
Result<int> dataBlock(const std::string &text)
{
    const Result<int> block = ParseBlockAddress(QString::fromStdString(text));
    if (!block.ok() || !IsTrailer(block.value()))
        return block;
    return Refused(QStringLiteral("block %1 is the trailer of sector %2, not a data block")
                       .arg(block.value())
                       .arg(SectorOfBlock(block.value())));
}

Check runValueRead(const ValueReadOptions &options, const CommonOptions &common, Output &out)
{
    const Result<int> block = dataBlock(options.block);
    if (!block.ok())
        return block.failure();
    const Result<Key> key = ChosenKey(common);
    if (!key.ok())
        return key.failure();
    return WithCardSession(common, out, [&](ReaderSession &session, const Uid &) -> Check {
        const auto read = session.readBlock(key.value(), block.value());
        out.set("block", block.value());
        if (!read.ok())
            return Failure{read.kind(),
                           QStringLiteral("read block %1: %2")
                               .arg(block.value())
                               .arg(session.diagnoseRefusal(read, SectorOfBlock(block.value())))};
        out.set("data", QString::fromLatin1(read.value().hex()));
        const ValueBlockDecoding decoded = DecodeValueBlock(read.value().bytes());
        out.set("valid", decoded.valid);
        if (!decoded.valid) {
            out.set("problem", decoded.problem);
            return Failure{FailureKind::Incomplete,
                           QStringLiteral("block %1 is not a value block: %2").arg(block.value()).arg(decoded.problem)};
        }
        out.set("value", decoded.block.value);
        out.set("address", decoded.block.address);
        out.line(QStringLiteral("value %1, address %2").arg(decoded.block.value).arg(decoded.block.address));
        return {};
    });
}

Check runValueWrite(const ValueWriteOptions &options, const CommonOptions &common, Output &out)
{
    const Result<int> block = dataBlock(options.block);
    if (!block.ok())
        return block.failure();
    if (block.value() == 0)
        return Refused(
            QStringLiteral("block 0 holds the UID and the maker's bytes; it is never written as a value block"));
    // By custom a value block carries its own block number as its address.
    const int address = options.address >= 0 ? options.address : block.value();
    const Result<Key> key = ChosenKey(common);
    if (!key.ok())
        return key.failure();
    const Block data = EncodeValueBlock({options.value, std::uint8_t(address)});
    return WithCardSession(common, out, [&](ReaderSession &session, const Uid &) -> Check {
        const auto written = session.writeBlock(key.value(), block.value(), data);
        out.set("block", block.value());
        if (!written.ok())
            return WriteFailure(session, written, block.value(), out);
        out.set("value", options.value);
        out.set("address", address);
        out.set("data", QString::fromLatin1(data.hex()));
        out.line(QStringLiteral("block %1: value %2, address %3 (%4)")
                     .arg(block.value())
                     .arg(options.value)
                     .arg(address)
                     .arg(QString::fromLatin1(data.hex())));
        return {};
    });
}

} // namespace

void SetupValueCommand(CLI::App &app, CliRun &run)
{
    auto *value = app.add_subcommand("value",
                                     "read or write a value block (value, inverted value, value, address "
                                     "four times)");
    value->require_subcommand(1);
    value->footer(R"(Examples:
  kavrel-m1-cli value read 1:0
  kavrel-m1-cli value write 1:0 100 --keys my.keys)");

    auto readOptions = std::make_shared<ValueReadOptions>();
    auto *read = value->add_subcommand("read", "read a value block; says so when the block is not one");
    read->add_option("BLOCK", readOptions->block, "data block: 0-255 or SECTOR:BLOCK")->required();
    ChooseOnCallback(read, run, readOptions, runValueRead);

    auto writeOptions = std::make_shared<ValueWriteOptions>();
    auto *write = value->add_subcommand("write", "write a value block");
    write->add_option("BLOCK", writeOptions->block, "data block: 1-255 or SECTOR:BLOCK, not block 0")->required();
    write->add_option("VALUE", writeOptions->value, "signed 32-bit value")
        ->required()
        ->check(
            WholeNumber("VALUE", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    write->add_option("--addr", writeOptions->address, "the address byte 0-255 (default: the block number)")
        ->check(WholeNumber("--addr", 0, 255));
    ChooseOnCallback(write, run, writeOptions, runValueWrite);
}

} // namespace kavrel::cli
