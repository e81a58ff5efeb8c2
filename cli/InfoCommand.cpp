#include "cli/Namespace.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/Subcommands.h"
#include "config/ExitStatus.h"
#include "reader/ReaderSession.h"

namespace kavrel::cli {

namespace {

struct InfoOptions {};

int runInfo(const InfoOptions &, const CommonOptions &common, Output &out)
{
    ReaderLink link;
    if (const int status = OpenReader(common, out, link); status != ExitDone)
        return status;
    ReaderSession session(link);
    const auto serial = session.serialNumber();
    if (!serial.ok()) {
        out.error("serial number: " + serial.message());
        return ExitRefused;
    }
    out.set("serialNumber", QString::fromLatin1(serial.value()));
    out.line("serial number: " + QString::fromLatin1(serial.value()));
    // The link stands on the serial number; the version only adds a line.
    const auto version = session.version();
    if (!version.ok()) {
        out.warning("version: " + version.message());
        return ExitDone;
    }
    out.set("version", QString::fromLatin1(version.value()));
    out.line("version: " + QString::fromLatin1(version.value()));
    return ExitDone;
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
