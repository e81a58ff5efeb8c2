#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"
#include "cli/CardUid.h"
#include "cli/Namespace.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/SectorLines.h"
#include "cli/Subcommands.h"
#include "config/ExitStatus.h"
#include "reader/ReaderSession.h"

#include <QJsonArray>

namespace kavrel::cli {

namespace {

struct ReadSectorOptions {
    std::string sector;
};

int runReadSector(const ReadSectorOptions &options, const CommonOptions &common, Output &out)
{
    const Result<int> parsed = ParseSectorNumber(QString::fromStdString(options.sector));
    if (!parsed.ok()) {
        out.error(parsed.message());
        return ExitUsage;
    }
    const int sector = parsed.value();
    QByteArray key;
    ReaderLink link;
    if (const int status = OpenReaderWithKey(common, out, link, key); status != ExitDone)
        return status;
    ReaderSession session(link);
    if (!NameCard(session, out))
        return ExitRefused;
    const auto read = session.readSector(key, sector);
    if (!read.ok()) {
        out.error(QStringLiteral("read sector %1: %2").arg(sector).arg(FailureWithCause(session, read, sector)));
        return ExitRefused;
    }
    out.set("sectors", QJsonArray{ShowSector(out, sector, read.value())});
    return ExitDone;
}

} // namespace

void SetupReadSectorCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<ReadSectorOptions>();
    auto *sub = app.add_subcommand("read-sector", "read the data blocks of one sector with key A (N60)");
    sub->add_option("SECTOR", options->sector, "sector 0-39")->required();
    sub->footer(R"(Examples:
  kavrel-m1-cli read-sector 1
  kavrel-m1-cli read-sector 1 --keys my.keys)");
    ChooseOnCallback(sub, run, options, runReadSector);
}

} // namespace kavrel::cli
