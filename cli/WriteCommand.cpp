#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"
#include "cli/CardUid.h"
#include "cli/Namespace.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/Subcommands.h"
#include "config/ExitStatus.h"
#include "reader/ReaderSession.h"
#include "reader/WriteGuards.h"

namespace kavrel::cli {

namespace {

struct WriteOptions {
    std::string block;
    std::string data;
    bool block0 = false;
    bool allowPermanent = false;
};

int runWrite(const WriteOptions &options, const CommonOptions &common, Output &out)
{
    const Result<int> parsed = ParseBlockAddress(QString::fromStdString(options.block));
    if (!parsed.ok()) {
        out.error(parsed.message());
        return ExitUsage;
    }
    const int block = parsed.value();
    const QByteArray data = QByteArray::fromStdString(options.data).toUpper();
    if (const Check refusal = CheckBlockData(block, data, ToolWritePolicy(options.block0, options.allowPermanent)); !refusal.ok()) {
        out.error(refusal.message());
        return ExitUsage;
    }
    QByteArray key;
    ReaderLink link;
    if (const int status = OpenReaderWithKey(common, out, link, key); status != ExitDone)
        return status;
    ReaderSession session(link);
    if (!NameCard(session, out))
        return ExitRefused;
    const auto written = session.write(key, block, data);
    out.set("block", block);
    out.set("sector", SectorOfBlock(block));
    if (!written.ok()) {
        out.set("mayBeWritten", written.unanswered);
        out.error(QStringLiteral("write block %1: %2%3")
                      .arg(block)
                      .arg(written.unanswered ? QStringLiteral("may have been written: ") : QString(),
                           FailureWithCause(session, written, SectorOfBlock(block))));
        return ExitRefused;
    }
    out.set("written", QString::fromLatin1(data));
    out.line(QStringLiteral("block %1 written: %2").arg(block).arg(QString::fromLatin1(data)));
    return ExitDone;
}

} // namespace

void SetupWriteCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<WriteOptions>();
    auto *sub = app.add_subcommand("write", "write one block with key A (I60); a trailer's access bytes must be "
                                            "consistent and leave key A able to write the trailer again");
    sub->add_option("BLOCK", options->block, "block: absolute number 0-255, or SECTOR:BLOCK such as 1:0")
        ->required();
    sub->add_option("DATA", options->data, "the block's 16 bytes as 32 hexadecimal digits")->required();
    sub->add_flag("--block0", options->block0,
                  "allow writing block 0, only when its check byte (byte 4) is the XOR of the UID");
    sub->add_flag("--allow-permanent", options->allowPermanent,
                  "allow a trailer whose access bits make a block or the trailer unwritable for good, or let only "
                  "key B (which this tool never uses) write key A and the access bits");
    sub->footer(R"(Examples:
  kavrel-m1-cli write 1:0 00112233445566778899AABBCCDDEEFF)");
    ChooseOnCallback(sub, run, options, runWrite);
}

} // namespace kavrel::cli
