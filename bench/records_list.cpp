// A records store of 10^6 records (or the count given), on SQLite and on a
// throw-away PostgreSQL server on this machine that syncs to disk as a real
// server does (skipped, saying so, when PostgreSQL is not installed). For
// each: the time to fill it, the time of a listing of one card's records
// through the library (goal: under 50 ms) and through `kavrel-m1-cli records
// list --uid` as a separate process (start to exit, which for PostgreSQL
// includes the server starting a session), and the time a card's claim and
// its record add to a batch card (against a card of 2.71 s, a batch restore of a full template at 115200 baud; goal:
// under 5 %).

#include "records/RecordStore.h"
#include "tests/support/PostgresServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using kavrel::records::BlockCounts;
using kavrel::records::ClaimOutcome;
using kavrel::records::Record;
using kavrel::records::RecordFilter;
using kavrel::records::RecordJob;
using kavrel::records::RecordOutcome;
using kavrel::records::RecordStore;
using kavrel::records::StoreUrl;
using kavrel::records::TemplateSha256;
using kavrel::result::Check;
using kavrel::result::Result;

namespace {

constexpr int Chunk = 10000;
constexpr int Lookups = 21;
constexpr int ProgramRuns = 5;
constexpr int ClaimedCards = 200;
constexpr double CardSeconds = 2.71;
const QStringList Stations{"station-A", "station-B", "station-C", "station-D"};

QString uidOf(qint64 card)
{
    return QStringLiteral("%1").arg(card, 8, 16, QChar('0')).toUpper();
}

// Record i: card i / 2 (most cards twice: an issue and a dump or a skip),
// one a second from the start.
Record recordNumber(qint64 i, const QDateTime &start)
{
    Record record;
    record.uid = uidOf(i / 2);
    record.job = i % 2 == 0 ? RecordJob::Restore : RecordJob::Dump;
    if (record.job == RecordJob::Restore) {
        record.templateName = QStringLiteral("master.json");
        record.templateSha256 = TemplateSha256("master");
        record.counts = BlockCounts{215, 0, 0, 0, 0};
    } else {
        record.dumpFile = QStringLiteral("hf-mf-%1-dump.json").arg(record.uid);
    }
    record.station = Stations.at(int(i % Stations.size()));
    record.operatorName = QStringLiteral("alice");
    record.readerSerial = QStringLiteral("12345678");
    record.readerVersion = QStringLiteral("59");
    record.startedAt = start.addSecs(i);
    record.endedAt = record.startedAt.addMSecs(1680);
    record.outcome = RecordOutcome::Success;
    record.exchanges = 470;
    record.toolVersion = QStringLiteral("0.1");
    return record;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void measure(const QString &name, const StoreUrl &url, qint64 count)
{
    Result<std::unique_ptr<RecordStore>> opened = RecordStore::Open(url);
    if (!opened.ok()) {
        std::printf("%s: %s\n", qPrintable(name), qPrintable(opened.message()));
        return;
    }
    RecordStore &store = *opened.value();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-count);
    QElapsedTimer fill;
    fill.start();
    for (qint64 first = 0; first < count; first += Chunk) {
        QList<Record> chunk;
        for (qint64 i = first; i < std::min(count, first + Chunk); ++i)
            chunk.append(recordNumber(i, start));
        if (const Check added = store.insertMany(chunk); !added.ok()) {
            std::printf("%s: %s\n", qPrintable(name), qPrintable(added.message()));
            return;
        }
    }
    std::printf("%s: %lld records added in %.1f s\n", qPrintable(name), count, double(fill.elapsed()) / 1000.0);

    std::vector<double> lookups;
    int found = 0;
    for (int i = 0; i < Lookups; ++i) {
        RecordFilter filter;
        filter.uid = uidOf(QRandomGenerator::global()->bounded(count / 2));
        QElapsedTimer timer;
        timer.start();
        const Result<QList<Record>> listed = store.list(filter);
        lookups.push_back(double(timer.nsecsElapsed()) / 1e6);
        found += listed.ok() ? int(listed.value().size()) : 0;
    }
    std::printf("%s: list --uid through the library: median %.2f ms, slowest %.2f ms (%d lookups, %d records; goal: "
                "under 50 ms)\n",
                qPrintable(name), median(lookups), *std::max_element(lookups.begin(), lookups.end()), Lookups, found);

    std::vector<double> runs;
    for (int i = 0; i < ProgramRuns; ++i) {
        QProcess program;
        QElapsedTimer timer;
        timer.start();
        program.start(QStringLiteral(KAVREL_CLI_PROGRAM),
                      {"--records", url.display(), "records", "list", "--uid",
                       uidOf(QRandomGenerator::global()->bounded(count / 2))});
        program.waitForFinished(60000);
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (program.exitCode() != 0)
            std::printf("%s: kavrel-m1-cli records list failed: %s\n", qPrintable(name),
                        program.readAllStandardError().constData());
    }
    std::printf("%s: kavrel-m1-cli records list --uid, start to exit: median %.1f ms, slowest %.1f ms\n",
                qPrintable(name), median(runs), *std::max_element(runs.begin(), runs.end()));

    QElapsedTimer claims;
    claims.start();
    for (int card = 0; card < ClaimedCards; ++card) {
        Record draft = recordNumber(0, QDateTime::currentDateTimeUtc());
        draft.uid = QStringLiteral("F%1").arg(card, 7, 10, QChar('0'));
        const Result<ClaimOutcome> claimed = store.claim(draft, false);
        if (!claimed.ok() || claimed.value().status != ClaimOutcome::Status::Claimed) {
            std::printf("%s: the claim failed: %s\n", qPrintable(name), qPrintable(claimed.message()));
            return;
        }
        if (const Result<qint64> finished = store.finish(claimed.value().claim, draft); !finished.ok()) {
            std::printf("%s: the record failed: %s\n", qPrintable(name), qPrintable(finished.message()));
            return;
        }
    }
    const double perCard = double(claims.nsecsElapsed()) / 1e6 / ClaimedCards;
    std::printf("%s: claim and record of a card: %.2f ms, %.2f %% of a %.2f s card (goal: under 5 %%)\n",
                qPrintable(name), perCard, perCard / (CardSeconds * 10), CardSeconds);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const qint64 count = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    if (count < 2) {
        std::fprintf(stderr, "usage: bench_records [RECORDS, at least 2; default 1000000]\n");
        return 2;
    }
    QTemporaryDir dir;
    measure(QStringLiteral("SQLite"),
            StoreUrl::Parse(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("records.sqlite"))).value(), count);

    PostgresServer server(PostgresServer::Durability::AsAServer);
    if (!server.missing().isEmpty()) {
        std::printf("PostgreSQL: skipped: %s\n", qPrintable(server.missing()));
        return 0;
    }
    const QString made = server.error().isEmpty() ? server.createDatabase(QStringLiteral("records")) : server.error();
    if (!made.isEmpty()) {
        std::printf("PostgreSQL: %s\n", qPrintable(made));
        return 1;
    }
    measure(QStringLiteral("PostgreSQL"), StoreUrl::Parse(server.url(QStringLiteral("records"))).value(), count);
    return 0;
}
