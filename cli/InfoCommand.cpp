#include "cli/CardSession.h"
#include "cli/Output.h"
#include "cli/Subcommands.h"
#include "reader/ReaderSession.h"
#include "result/PrintableText.h"

using kavrel::reader::ReaderSession;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::PrintableBytes;

namespace kavrel::cli {

namespace {

struct InfoOptions {};

Check runInfo(const InfoOptions &, const CommonOptions &common, Output &out)
{
    return WithSession(common, out, [&out](ReaderSession &session) -> Check {
        const auto serial = session.serialNumber();
        if (!serial.ok())
            return Failure{serial.kind(), "serial number: " + serial.message()};
        // JSON escapes what a terminal would take as control; the lines escape it here.
        out.set("serialNumber", QString::fromLatin1(serial.value()));
        out.line("serial number: " + PrintableBytes(serial.value()));
        // The link stands on the serial number; the version only adds a line.
        const auto version = session.version();
        if (!version.ok()) {
            out.warning("version: " + version.message());
            return {};
        }
        out.set("version", QString::fromLatin1(version.value()));
        out.line("version: " + PrintableBytes(version.value()));
        return {};
    });
}

} // namespace

void SetupInfoCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<InfoOptions>();
    auto *sub = app.add_subcommand("info", "the reader's serial number and version");
    sub->footer(R"(Examples:
  kavrel-m1-cli --port /dev/ttyUSB0 info
  kavrel-m1-cli info --com 3)");
    ChooseOnCallback(sub, run, options, runInfo);
}

} // namespace kavrel::cli
