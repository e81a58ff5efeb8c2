#include "card/BlockAddressText.h"
#include "card/NumberRanges.h"
#include "cli/CardSession.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/RefusalWords.h"
#include "cli/SectorLines.h"
#include "cli/Subcommands.h"
#include "cli/WholeNumber.h"
#include "reader/ReaderSession.h"
#include "reader/WriteGuards.h"

#include <QJsonArray>

using kavrel::card::Key;
using kavrel::card::MaxRunSectors;
using kavrel::card::NamedRange;
using kavrel::card::ParseSectorNumber;
using kavrel::card::Uid;
using kavrel::reader::CheckSectorRun;
using kavrel::reader::ReaderSession;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

struct ReadSectorsOptions {
    std::string first;
    int count = 0;
};

Check runReadSectors(const ReadSectorsOptions &options, const CommonOptions &common, Output &out)
{
    const Result<int> first = ParseSectorNumber(QString::fromStdString(options.first));
    if (!first.ok())
        return first.failure();
    if (const Check refusal = InToolWords(CheckSectorRun(first.value(), options.count)); !refusal.ok())
        return refusal;
    const Result<Key> key = ChosenKey(common);
    if (!key.ok())
        return key.failure();
    return WithCardSession(common, out, [&](ReaderSession &session, const Uid &) -> Check {
        const auto read = session.readSectorRun(key.value(), first.value(), options.count);
        if (!read.ok())
            return Failure{read.kind(),
                           QStringLiteral("read %1: %2")
                               .arg(NamedRange(QStringLiteral("sector"), QStringLiteral("sectors"), first.value(),
                                               first.value() + options.count - 1),
                                    session.diagnoseRefusal(read, first.value()))};
        // The reply's length says how many sectors came; they count on from the first.
        QJsonArray sectors;
        for (int i = 0; i < read.value().size(); ++i)
            sectors.append(ShowSector(out, first.value() + i, read.value()[i]));
        out.set("sectors", sectors);
        return {};
    });
}

} // namespace

void SetupReadSectorsCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<ReadSectorsOptions>();
    auto *sub = app.add_subcommand("read-sectors",
                                   "read the data blocks of a run of sectors with key A (O60): within sectors "
                                   "0-31, at most 10");
    sub->add_option("FIRST", options->first, "first sector 0-31")->required();
    sub->add_option("COUNT", options->count, "number of sectors 1-10")
        ->required()
        ->check(WholeNumber("COUNT", 1, MaxRunSectors));
    sub->footer(R"(Examples:
  kavrel-m1-cli read-sectors 0 4)");
    ChooseOnCallback(sub, run, options, runReadSectors);
}

} // namespace kavrel::cli
