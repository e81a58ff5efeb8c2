#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"
#include "cli/CardSession.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/SectorLines.h"
#include "cli/Subcommands.h"
#include "reader/ReaderSession.h"

#include <QJsonArray>

using kavrel::card::Key;
using kavrel::card::ParseSectorNumber;
using kavrel::card::Uid;
using kavrel::reader::ReaderSession;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

struct ReadSectorOptions {
    std::string sector;
};

Check runReadSector(const ReadSectorOptions &options, const CommonOptions &common, Output &out)
{
    const Result<int> sector = ParseSectorNumber(QString::fromStdString(options.sector));
    if (!sector.ok())
        return sector.failure();
    const Result<Key> key = ChosenKey(common);
    if (!key.ok())
        return key.failure();
    return WithCardSession(common, out, [&](ReaderSession &session, const Uid &) -> Check {
        const auto read = session.readSector(key.value(), sector.value());
        if (!read.ok())
            return Failure{read.kind(),
                           QStringLiteral("read sector %1: %2")
                               .arg(sector.value())
                               .arg(session.diagnoseRefusal(read, sector.value()))};
        out.set("sectors", QJsonArray{ShowSector(out, sector.value(), read.value())});
        return {};
    });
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
