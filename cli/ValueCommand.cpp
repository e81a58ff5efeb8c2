#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"
#include "card/ValueBlock.h"
#include "cli/CardUid.h"
#include "cli/Namespace.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/Subcommands.h"
#include "config/ExitStatus.h"
#include "reader/ReaderSession.h"

#include <limits>

namespace kavrel::cli {

namespace {

struct ValueReadOptions {
    std::string block;
};

struct ValueWriteOptions {
    std::string block;
    std::int64_t value = 0;
    int address = -1;
};

// A value block is a data block; a trailer written as one would lose its keys.
std::optional<int> dataBlock(const std::string &text, Output &out)
{
    const Result<int> block = ParseBlockAddress(QString::fromStdString(text));
    if (!block.ok()) {
        out.error(block.message());
        return std::nullopt;
    }
    if (IsTrailer(block.value())) {
        out.error(QStringLiteral("block %1 is the trailer of sector %2, not a data block")
                      .arg(block.value())
                      .arg(SectorOfBlock(block.value())));
        return std::nullopt;
    }
    return block.value();
}

int runValueRead(const ValueReadOptions &options, const CommonOptions &common, Output &out)
{
    const auto block = dataBlock(options.block, out);
    if (!block)
        return ExitUsage;
    QByteArray key;
    ReaderLink link;
    if (const int status = OpenReaderWithKey(common, out, link, key); status != ExitDone)
        return status;
    ReaderSession session(link);
    if (!NameCard(session, out))
        return ExitRefused;
    const auto read = session.readBlock(key, *block);
    out.set("block", *block);
    if (!read.ok()) {
        out.error(QStringLiteral("read block %1: %2").arg(*block).arg(FailureWithCause(session, read, SectorOfBlock(*block))));
        return ExitRefused;
    }
    out.set("data", QString::fromLatin1(read.value()));
    const ValueBlockDecoding decoded = DecodeValueBlock(QByteArray::fromHex(read.value()));
    out.set("valid", decoded.valid);
    if (!decoded.valid) {
        out.set("problem", decoded.problem);
        out.error(QStringLiteral("block %1 is not a value block: %2").arg(*block).arg(decoded.problem));
        return ExitRefused;
    }
    out.set("value", decoded.block.value);
    out.set("address", decoded.block.address);
    out.line(QStringLiteral("value %1, address %2").arg(decoded.block.value).arg(decoded.block.address));
    return ExitDone;
}

int runValueWrite(const ValueWriteOptions &options, const CommonOptions &common, Output &out)
{
    const auto block = dataBlock(options.block, out);
    if (!block)
        return ExitUsage;
    if (*block == 0) {
        out.error(QStringLiteral("block 0 holds the UID and the maker's bytes; it is never written as a value block"));
        return ExitUsage;
    }
    if (options.value < std::numeric_limits<std::int32_t>::min() || options.value > std::numeric_limits<std::int32_t>::max()) {
        out.error(QStringLiteral("value %1 does not fit a signed 32-bit value block").arg(options.value));
        return ExitUsage;
    }
    // By custom a value block carries its own block number as its address.
    const int address = options.address >= 0 ? options.address : *block;
    if (address > 255) {
        out.error(QStringLiteral("address %1 is not a byte 0-255").arg(address));
        return ExitUsage;
    }
    QByteArray key;
    ReaderLink link;
    if (const int status = OpenReaderWithKey(common, out, link, key); status != ExitDone)
        return status;
    const QByteArray data
        = EncodeValueBlock({std::int32_t(options.value), std::uint8_t(address)}).toHex().toUpper();
    ReaderSession session(link);
    if (!NameCard(session, out))
        return ExitRefused;
    const auto written = session.writeBlock(key, *block, data);
    out.set("block", *block);
    if (!written.ok()) {
        out.set("mayBeWritten", written.unanswered);
        out.error(QStringLiteral("write block %1: %2%3")
                      .arg(*block)
                      .arg(written.unanswered ? QStringLiteral("may have been written: ") : QString(),
                           FailureWithCause(session, written, SectorOfBlock(*block))));
        return ExitRefused;
    }
    out.set("value", qint64(options.value));
    out.set("address", address);
    out.set("data", QString::fromLatin1(data));
    out.line(QStringLiteral("block %1: value %2, address %3 (%4)").arg(*block).arg(options.value).arg(address).arg(QString::fromLatin1(data)));
    return ExitDone;
}

} // namespace

void SetupValueCommand(CLI::App &app, CliRun &run)
{
    auto *value = app.add_subcommand("value", "read or write a value block (value, inverted value, value, address "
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
    write->add_option("VALUE", writeOptions->value, "signed 32-bit value")->required();
    write->add_option("--addr", writeOptions->address, "the address byte 0-255 (default: the block number)")
        ->check(CLI::Range(0, 255));
    ChooseOnCallback(write, run, writeOptions, runValueWrite);
}

} // namespace kavrel::cli
