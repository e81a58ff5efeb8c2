#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"
#include "cli/AllowPermanentFlag.h"
#include "cli/CardSession.h"
#include "cli/Output.h"
#include "cli/ReaderChoice.h"
#include "cli/RefusalWords.h"
#include "cli/Subcommands.h"
#include "config/Settings.h"
#include "reader/ReaderSession.h"
#include "reader/WriteGuards.h"

using kavrel::card::Block;
using kavrel::card::Key;
using kavrel::card::ParseSectorNumber;
using kavrel::card::TrailerBlock;
using kavrel::card::Uid;
using kavrel::config::LoadOperatorSettings;
using kavrel::reader::KeyRole;
using kavrel::reader::ParseKey;
using kavrel::reader::ParseTrailer;
using kavrel::reader::ReaderSession;
using kavrel::reader::ToolWritePolicy;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

struct SetKeyOptions {
    std::string sector;
    std::string newKey;
    std::string tail;
    bool allowPermanent = false;
};

Check runSetKey(const SetKeyOptions &options, const CommonOptions &common, Output &out)
{
    const Result<int> sector = ParseSectorNumber(QString::fromStdString(options.sector));
    if (!sector.ok())
        return sector.failure();
    const QByteArray tail = options.tail.empty() ? LoadOperatorSettings().trailerTail.toLatin1()
                                                 : QByteArray::fromStdString(options.tail).toUpper();
    const Result<Key> key = ChosenKey(common);
    if (!key.ok())
        return key.failure();
    const Result<Key> newKey
        = ParseKey(QByteArray::fromStdString(options.newKey).toUpper(), KeyRole::NewKey).orRefused(RefusalText);
    if (!newKey.ok())
        return newKey.failure();
    const Result<Block> parsed
        = ParseTrailer(newKey.value(), tail, ToolWritePolicy(false, options.allowPermanent)).orRefused(RefusalText);
    if (!parsed.ok())
        return parsed.failure();
    const Block trailer = parsed.value();
    return WithCardSession(common, out, [&](ReaderSession &session, const Uid &) -> Check {
        const auto written = session.writeTrailer(key.value(), sector.value(), trailer);
        out.set("sector", sector.value());
        out.set("block", TrailerBlock(sector.value()));
        if (!written.ok()) {
            out.set("mayBeWritten", written.unanswered);
            // The keys the operator gave on this command line, on the terminal.
            if (written.unanswered)
                return Failure{written.kind(),
                               QStringLiteral("write key of sector %1: the trailer may have been written "
                                              "(%2); key A of the sector is now either %3 (old) or %4 "
                                              "(new): try both")
                                   .arg(sector.value())
                                   .arg(written.message(), QString::fromLatin1(key.value().hex()),
                                        QString::fromLatin1(newKey.value().hex()))};
            return Failure{written.kind(),
                           QStringLiteral("write key of sector %1: %2")
                               .arg(sector.value())
                               .arg(session.diagnoseRefusal(written, sector.value()))};
        }
        out.set("newKey", QString::fromLatin1(newKey.value().hex()));
        out.set("tail", QString::fromLatin1(tail));
        out.line(QStringLiteral("sector %1: key A is now %2 (trailer tail %3)")
                     .arg(sector.value())
                     .arg(QString::fromLatin1(newKey.value().hex()), QString::fromLatin1(tail)));
        return {};
    });
}

} // namespace

void SetupSetKeyCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<SetKeyOptions>();
    auto *sub = app.add_subcommand("set-key",
                                   "write a new key A into a sector's trailer (I60), followed by the "
                                   "trailer tail");
    sub->add_option("SECTOR", options->sector, "sector 0-39")->required();
    sub->add_option("NEWKEY", options->newKey, "the new key A, 12 hexadecimal digits")->required();
    sub->add_option("--tail", options->tail,
                    "the trailer's last 10 bytes as 20 hexadecimal digits: access bytes (consistent, leaving key A "
                    "able to write the trailer), "
                    "general-purpose byte, key B (default: the TrailerTail setting)");
    AddAllowPermanentFlag(*sub, options->allowPermanent);
    sub->footer(R"(Examples:
  kavrel-m1-cli set-key 1 A0A1A2A3A4A5)");
    ChooseOnCallback(sub, run, options, runSetKey);
}

} // namespace kavrel::cli
