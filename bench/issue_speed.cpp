// A card issuing job's cards against the whole restore of its template, both
// as a station runs them (station/'s batch in this process) on the emulator
// paced at the reader's line speed. The template holds data in sectors 1 and
// 2, beside the fields of each card's row, and key A of those sectors is
// each card's own. For each card: the exchanges, the bytes on the wire both
// ways and the least time they take there, and the wall time from the card
// found to the card reported. The job's card reads the card whole and writes
// only what it does not hold yet; the restore writes every block and
// trailer (goal: the job's card under 0.4 of the restore's wire time).
// Then what the store adds a card (taking the row before the first request,
// the row and the record after the last reply), on SQLite and on a
// PostgreSQL server on this machine that syncs to disk, against the card's
// wall time (goal: under 5 %).

#include "bench/BenchDatabase.h"
#include "bench/LineTraffic.h"
#include "card/DumpFormat.h"
#include "link/Cancellation.h"
#include "records/RecordStore.h"
#include "sim/EmulatorServer.h"
#include "station/BatchRun.h"
#include "station/IssuePreparation.h"
#include "tests/station/IssuedCardFacts.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>

using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::Key;
using kavrel::card::Uid;
using kavrel::issuing::LoadedMasterKey;
using kavrel::link::Cancellation;
using kavrel::reader::RestoreOptions;
using kavrel::records::RecordStore;
using kavrel::records::StoreUrl;
using kavrel::result::Result;
using kavrel::sim::Card;
using kavrel::sim::EmulatorOptions;
using kavrel::sim::EmulatorServer;
using kavrel::station::BatchCard;
using kavrel::station::BatchObserver;
using kavrel::station::BatchSetup;
using kavrel::station::BatchSummary;
using kavrel::station::BatchWork;
using kavrel::station::IssueJobFiles;
using kavrel::station::LoadJobMasterKey;
using kavrel::station::PrepareIssue;
using kavrel::station::PrepareRestore;
using kavrel::station::ReadIssueJob;
using kavrel::station::RestoreTemplate;
using kavrel::station::RunBatch;
using kavrel::station::StationRecords;

namespace {

constexpr int Baud = 115200;
constexpr int Cards = 5;

// One card's figures.
struct CardFigures {
    QString uid;
    int exchanges = 0;
    qint64 bytes = 0;
    double wallMs = 0;   // from the card found to the card reported
    double asideMs = -1; // the tool's time between the card's exchanges and around them; -1: not measured
};

// Lays a new card each time the batch waits, takes it away once it is
// reported, and notes what each card took on the line and around it.
class Station : public BatchObserver {
public:
    Station(EmulatorServer &server, const LineTraffic &traffic)
        : server_(server)
        , traffic_(traffic)
    {}

    Cancellation cancellation() const { return Cancellation(&stop_); }
    const QList<CardFigures> &cards() const { return cards_; }

    void waitingForCard() override
    {
        noteNextRequest();
        if (laid_ == Cards) {
            stop_ = true;
            return;
        }
        server_.putCard(Card(QByteArray::fromHex(QByteArray::number(0xB0000000 + laid_++, 16))));
    }
    void cardFound(const Uid &) override
    {
        foundAt_ = traffic_.nowMs();
        foundMark_ = traffic_.mark();
    }
    void cardReported(const BatchCard &card) override
    {
        server_.setCardPresent(false);
        cards_.append(
            {card.uid.text(), card.record.exchanges, traffic_.bytesSince(foundMark_), traffic_.nowMs() - foundAt_, -1});
        before_ = requestGap(foundMark_, foundAt_);
        reportedAt_ = traffic_.nowMs();
        reportedMark_ = traffic_.mark();
    }

private:
    // From the moment given to the next request's arrival, less its own
    // time on the wire: what the tool did before it asked.
    double requestGap(qsizetype mark, double fromMs) const
    {
        const QList<LoggedFrame> frames = traffic_.frames(mark);
        if (frames.isEmpty() || !frames.first().request)
            return -1;
        return traffic_.atMs(mark) - fromMs - WireMs(frames.first().bytes.size(), Baud);
    }
    // The time before the last card's first request and after its report,
    // before the next request; the card the batch ends with has no next.
    void noteNextRequest()
    {
        if (cards_.isEmpty() || reportedMark_ < 0)
            return;
        const double after = requestGap(reportedMark_, reportedAt_);
        if (before_ >= 0 && after >= 0)
            cards_.last().asideMs = before_ + after;
        reportedMark_ = -1;
    }

    EmulatorServer &server_;
    const LineTraffic &traffic_;
    mutable std::atomic<bool> stop_{false};
    int laid_ = 0;
    double foundAt_ = 0;
    qsizetype foundMark_ = 0;
    double before_ = -1;
    double reportedAt_ = 0;
    qsizetype reportedMark_ = -1;
    QList<CardFigures> cards_;
};

// A batch of the work on the emulator at the line speed; the cards' figures.
QList<CardFigures> runBatch(BatchWork work, StationRecords records)
{
    LineTraffic traffic;
    EmulatorOptions options;
    options.baud = Baud;
    options.cardPresent = false;
    options.frameLog = traffic.frameLog();
    EmulatorServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "bench_issue: the emulator did not start\n");
        return {};
    }
    Station station(server, traffic);
    const BatchSummary summary
        = RunBatch(BatchSetup{server.slavePath(), std::move(work), Cards, false, nullptr, std::move(records)},
                   station.cancellation(), station);
    server.stop();
    if (summary.notStarted || summary.done != Cards) {
        std::fprintf(stderr, "bench_issue: the batch did %d cards of %d: %s\n", summary.done, Cards,
                     qPrintable(summary.cause            ? summary.cause->message
                                    : summary.notStarted ? summary.notStarted->message
                                                         : QString()));
        return {};
    }
    return station.cards();
}

std::optional<StationRecords> openRecords(const StoreUrl &url)
{
    Result<StationRecords> records
        = StationRecords::Open(url, {QStringLiteral("bench"), QStringLiteral("bench"), QStringLiteral("bench")});
    if (!records.ok()) {
        std::fprintf(stderr, "bench_issue: %s\n", qPrintable(records.message()));
        return std::nullopt;
    }
    return std::move(records).value();
}

// The job made in the store, read back and made ready as a station does.
std::optional<BatchWork> issueWork(const StoreUrl &url, StationRecords &records, const QString &keyFile)
{
    {
        Result<std::unique_ptr<RecordStore>> store = RecordStore::Open(url);
        if (!store.ok() || !store.value()->createIssueJob(SiteJob(), EmployeeRows(Cards)).ok()) {
            std::fprintf(stderr, "bench_issue: the job could not be made in %s\n", qPrintable(url.display()));
            return std::nullopt;
        }
    }
    const Result<IssueJobFiles> job = ReadIssueJob(records, QStringLiteral("badges"));
    const Result<LoadedMasterKey> master
        = job.ok() ? LoadJobMasterKey(job.value(), keyFile) : Result<LoadedMasterKey>(job.failure());
    if (!master.ok()) {
        std::fprintf(stderr, "bench_issue: %s\n", qPrintable(master.message()));
        return std::nullopt;
    }
    return BatchWork(PrepareIssue(job.value(), master.value(), {}));
}

struct Totals {
    double wireMs = 0;
    double wallMs = 0;
    double asideMs = 0;
    int aside = 0;
};

Totals printCards(const char *title, const QList<CardFigures> &cards)
{
    std::printf("%s:\ncard      exchanges  bytes both ways  wire ms  wall ms  ratio\n", title);
    Totals totals;
    for (const CardFigures &card : cards) {
        const double wireMs = WireMs(card.bytes, Baud);
        std::printf("%s  %9d  %15lld  %7.1f  %7.1f  %.3f\n", qPrintable(card.uid), card.exchanges,
                    static_cast<long long>(card.bytes), wireMs, card.wallMs, card.wallMs / wireMs);
        totals.wireMs += wireMs;
        totals.wallMs += card.wallMs;
        if (card.asideMs >= 0) {
            totals.asideMs += card.asideMs;
            ++totals.aside;
        }
    }
    return totals;
}

double perCard(double sum, int count)
{
    return count > 0 ? sum / count : 0;
}

// The job on the store: its cards, and what the store adds a card against
// the restore's time around its cards without a store.
bool runIssue(const char *store, const StoreUrl &url, const QString &keyFile, const Totals &restore)
{
    std::optional<StationRecords> records = openRecords(url);
    if (!records)
        return false;
    std::optional<BatchWork> work = issueWork(url, *records, keyFile);
    if (!work)
        return false;
    const QList<CardFigures> cards = runBatch(std::move(*work), std::move(*records));
    if (cards.isEmpty())
        return false;
    const QString title = QStringLiteral("batch issue, records in %1").arg(QString::fromLatin1(store));
    const Totals issue = printCards(qPrintable(title), cards);
    const double cardWireMs = perCard(issue.wireMs, int(cards.size()));
    const double restoreWireMs = perCard(restore.wireMs, Cards);
    const double cardWallMs = perCard(issue.wallMs, int(cards.size()));
    const double storeMs = perCard(issue.asideMs, issue.aside) - perCard(restore.asideMs, restore.aside);
    std::printf("a card: wire %.1f ms against the whole restore's %.1f ms: %.3f (goal: under 0.4); wall %.1f ms "
                "against %.1f ms: %.3f\n",
                cardWireMs, restoreWireMs, cardWireMs / restoreWireMs, cardWallMs, perCard(restore.wallMs, Cards),
                cardWallMs / perCard(restore.wallMs, Cards));
    std::printf("records in %s: the store adds %.2f ms a card, %.2f %% of a %.0f ms card (goal: under 5 %%)\n\n", store,
                storeMs, 100.0 * storeMs / cardWallMs, cardWallMs);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("site.key"));
    if (!dir.isValid() || !WriteMasterKeyFile(keyFile)) {
        std::fprintf(stderr, "bench_issue: no temporary folder\n");
        return 1;
    }
    const CardImage site = SiteTemplate();
    RestoreOptions whole;
    whole.trailers = true;
    std::optional<StationRecords> none = openRecords(StoreUrl());
    if (!none)
        return 1;
    const QList<CardFigures> restored
        = runBatch(PrepareRestore(RestoreTemplate{QStringLiteral("master.json"), site, DumpFormat::Json, std::nullopt},
                                  {*Key::FromHex("FFFFFFFFFFFF")}, whole),
                   std::move(*none));
    if (restored.isEmpty())
        return 1;
    std::printf("%d cards at %d baud, a template with data in sectors 1 and 2, keys A of sectors 1-2 the card's "
                "own\n\n",
                Cards, Baud);
    const Totals restore = printCards("batch restore --trailers of the template, no records", restored);
    std::printf("\n");

    if (!runIssue("SQLite", StoreUrl::Parse(QStringLiteral("sqlite:") + dir.filePath("records.sqlite")).valueOr({}),
                  keyFile, restore))
        return 1;
    PostgresServer postgres(PostgresServer::Durability::AsAServer);
    bool failed = false;
    const std::optional<QString> database = BenchDatabase(postgres, "bench_issue", failed);
    if (!database)
        return failed ? 1 : 0;
    return runIssue("PostgreSQL on this machine", StoreUrl::Parse(*database).valueOr({}), keyFile, restore) ? 0 : 1;
}
