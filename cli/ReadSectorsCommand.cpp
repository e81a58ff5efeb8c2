#include "card/BlockAddressText.h"
#include "cli/CardUid.h"
#include "cli/Namespace.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/SectorLines.h"
#include "cli/Subcommands.h"
#include "config/ExitStatus.h"
#include "reader/ReaderSession.h"

#include <QJsonArray>
#include "reader/WriteGuards.h"

namespace kavrel::cli {

namespace {

struct ReadSectorsOptions {
    std::string first;
    int count = 0;
};

int runReadSectors(const ReadSectorsOptions &options, const CommonOptions &common, Output &out)
{
    const Result<int> parsed = ParseSectorNumber(QString::fromStdString(options.first));
    if (!parsed.ok()) {
        out.error(parsed.message());
        return ExitUsage;
    }
    const int first = parsed.value();
    if (const Check refusal = CheckSectorRun(first, options.count); !refusal.ok()) {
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
    const auto read = session.readSectorRun(key, first, options.count);
    if (!read.ok()) {
        out.error(QStringLiteral("read sectors %1-%2: %3").arg(first).arg(first + options.count - 1).arg(FailureWithCause(session, read, first)));
        return ExitRefused;
    }
    // The reply's length says how many sectors came; they count on from the first.
    QJsonArray sectors;
    for (int i = 0; i < read.value().size(); ++i)
        sectors.append(ShowSector(out, first + i, read.value()[i]));
    out.set("sectors", sectors);
    return ExitDone;
}

} // namespace

void SetupReadSectorsCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<ReadSectorsOptions>();
    auto *sub = app.add_subcommand("read-sectors",
                                   "read the data blocks of a run of sectors with key A (O60): within sectors "
                                   "0-31, at most 10");
    sub->add_option("FIRST", options->first, "first sector 0-31")->required();
    sub->add_option("COUNT", options->count, "number of sectors 1-10")->required();
    sub->footer(R"(Examples:
  kavrel-m1-cli read-sectors 0 4)");
    ChooseOnCallback(sub, run, options, runReadSectors);
}

} // namespace kavrel::cli
