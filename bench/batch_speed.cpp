// A batch of 20 restores of a full template (data blocks and trailers, every
// written data block read back) by kavrel-m1-cli, as a separate process,
// against the emulator paced at the reader's line speed on a pseudo-terminal.
// For each card: the exchanges, the wall time the batch took for it (from the
// card found to the card verified; the swap of cards is left out), the least
// time that card's requests and replies take on the wire (and its replies
// alone), and the ratio of the wall time to it (goal: under 1.10).
// The same batch then runs with its station records in SQLite and in a
// PostgreSQL server on this machine that syncs to disk (left out, saying so,
// when PostgreSQL is not installed), and the time the store takes a card (the
// claim before its first request, the record after its last reply) is set
// against the card's whole time without records (goal: under 5 %).

#include "bench/BenchDatabase.h"
#include "bench/LineTraffic.h"
#include "card/CardGeometry.h"
#include "card/DumpFile.h"
#include "sim/Card.h"
#include "sim/EmulatorServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using kavrel::card::BlockCount;
using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::IsTrailer;
using kavrel::sim::Card;
using kavrel::sim::DefaultUid;
using kavrel::sim::EmulatorOptions;
using kavrel::sim::EmulatorServer;

namespace {

constexpr int Baud = 115200;
constexpr int Cards = 20;
constexpr int WaitMs = 60000;

QByteArray templateImage()
{
    QByteArray image = Card(DefaultUid).image();
    for (int block = 1; block < BlockCount; ++block)
        if (!IsTrailer(block))
            image.replace(block * BlockSize, BlockSize, QByteArray(BlockSize, char(block)));
    return image;
}

QList<QJsonObject> recordsIn(const QString &log)
{
    QFile in(log);
    QList<QJsonObject> all;
    if (in.open(QIODevice::ReadOnly))
        for (const QByteArray &line : in.readAll().split('\n'))
            if (!line.isEmpty())
                all.append(QJsonDocument::fromJson(line).object());
    return all;
}

// Reads the batch's standard error until it has said n times that it waits.
bool waitingFor(QProcess &batch, QByteArray &err, int n)
{
    while (err.count("waiting for a card") < n) {
        if (batch.state() == QProcess::NotRunning)
            return false;
        batch.waitForReadyRead(20);
        err += batch.readAllStandardError();
    }
    return true;
}

bool recordsReach(const QString &log, int n, QProcess &batch)
{
    while (recordsIn(log).size() < n) {
        if (batch.state() == QProcess::NotRunning)
            return false;
        batch.waitForReadyRead(20);
    }
    return true;
}

bool isCardFound(const LoggedFrame &frame)
{
    return !frame.request && frame.bytes.startsWith("\x02G00");
}

// The G reply that found the card laid on the reader at frame laidAt.
qsizetype cardFound(const QList<LoggedFrame> &frames, qsizetype laidAt)
{
    qsizetype found = laidAt;
    while (found < frames.size() && !isCardFound(frames[found]))
        ++found;
    return found;
}

// The bytes of a card's job both ways: the exchanges that follow the G reply
// that found it; -1 when the log does not hold them.
qint64 jobBytes(const QList<LoggedFrame> &frames, qsizetype found, int exchanges)
{
    qint64 bytes = 0;
    for (int i = 0; i < exchanges; ++i) {
        const qsizetype request = found + 1 + 2 * i;
        if (request + 1 >= frames.size() || !frames[request].request || frames[request + 1].request)
            return -1;
        bytes += frames[request].bytes.size() + frames[request + 1].bytes.size();
    }
    return bytes;
}

// What one batch measured: a line per card, and the time the tool spent
// between a card's exchanges: from the G that found the card to its first
// request (the claim), and from its last reply to the next G (the log and the
// record), less those requests' own time on the wire.
struct BatchFigures {
    QStringList lines;
    double wallMs = 0;
    double wireMs = 0;
    double worstRatio = 0;
    int cards = 0;
    double asideMs = 0;
    int asideCards = 0; // the last card has no G after it

    double cardMs() const { return wallMs / cards + asideMs / asideCards; }
};

void measureCard(const QJsonObject &record, const QList<LoggedFrame> &frames, const LineTraffic &traffic,
                 qsizetype found, qint64 bytes, BatchFigures &figures)
{
    const int exchanges = record.value("exchanges").toInt();
    const double wallMs = record.value("seconds").toDouble() * 1000.0;
    const double wireMs = WireMs(bytes, Baud);
    figures.worstRatio = std::max(figures.worstRatio, wallMs / wireMs);
    figures.wallMs += wallMs;
    figures.wireMs += wireMs;
    ++figures.cards;
    figures.lines.append(QString::asprintf("%s  %-7s  %9d  %7.1f  %17.1f  %13.1f  %.3f",
                                           qPrintable(record.value("uid").toString()),
                                           qPrintable(record.value("outcome").toString()), exchanges, wallMs, wireMs,
                                           WireMs(record.value("replyBytes").toInteger(), Baud), wallMs / wireMs));
    const qsizetype lastReply = found + 2 * exchanges;
    if (lastReply + 1 >= frames.size())
        return;
    const auto aside = [&](qsizetype reply) {
        return traffic.atMs(reply + 1) - traffic.atMs(reply) - WireMs(frames[reply + 1].bytes.size(), Baud);
    };
    figures.asideMs += aside(found) + aside(lastReply);
    ++figures.asideCards;
}

// Runs the batch with the records store given; false, saying why, when it
// does not run through.
bool runBatch(const QString &records, const QString &folder, BatchFigures &figures)
{
    const QString templateFile = folder + QStringLiteral("/template.json");
    const QString log = folder + QStringLiteral("/batch-%1.jsonl").arg(records.section(QLatin1Char(':'), 0, 0));
    if (!QFile::exists(templateFile)
        && !WriteDumpFile(templateFile, *CardImage::FromBytes(templateImage()), DumpFormat::Json).ok()) {
        std::fprintf(stderr, "bench_batch: cannot write the template into a temporary folder\n");
        return false;
    }
    LineTraffic traffic;
    EmulatorOptions options;
    options.baud = Baud;
    options.cardPresent = false;
    options.frameLog = traffic.frameLog();
    EmulatorServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "bench_batch: the emulator did not start\n");
        return false;
    }
    // The tool's records store and settings go into the temporary folder, not
    // the user's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    QProcess batch;
    batch.setProcessEnvironment(environment);
    batch.start(QStringLiteral(KAVREL_CLI_PROGRAM),
                {"--records", records, "--port", server.slavePath(), "batch", "restore", "--trailers", "--count",
                 QString::number(Cards), "--log", log, templateFile});
    batch.closeWriteChannel();
    QByteArray err;
    QList<qsizetype> laidAt;
    for (int n = 0; n < Cards; ++n) {
        if (!waitingFor(batch, err, n + 1)) {
            std::fprintf(stderr, "bench_batch: the batch (records %s) ended early: %s\n", qPrintable(records),
                         err.constData());
            return false;
        }
        laidAt.append(traffic.mark());
        server.putCard(Card(QByteArray::fromHex(QByteArray::number(0xB0000000 + n, 16))));
        if (!recordsReach(log, n + 1, batch)) {
            std::fprintf(stderr, "bench_batch: the batch (records %s) ended early: %s\n", qPrintable(records),
                         err.constData());
            return false;
        }
        server.setCardPresent(false);
    }
    batch.waitForFinished(WaitMs);
    server.stop();

    const QList<LoggedFrame> frames = traffic.frames();
    const QList<QJsonObject> cards = recordsIn(log);
    for (qsizetype n = 0; n < cards.size() && n < laidAt.size(); ++n) {
        const qsizetype found = cardFound(frames, laidAt[n]);
        const qint64 bytes = jobBytes(frames, found, cards[n].value("exchanges").toInt());
        if (bytes < 0) {
            std::fprintf(stderr, "bench_batch: the frame log does not hold card %s's exchanges\n",
                         qPrintable(cards[n].value("uid").toString()));
            return false;
        }
        measureCard(cards[n], frames, traffic, found, bytes, figures);
    }
    if (batch.exitCode() != 0)
        std::fprintf(stderr, "bench_batch: the batch (records %s) exited with %d: %s\n", qPrintable(records),
                     batch.exitCode(), err.constData());
    return batch.exitCode() == 0 && figures.asideCards > 0;
}

// "records in SQLite: the store takes 0.9 ms a card, 0.03 % of a 3063 ms card"
void printStoreTime(const char *store, const BatchFigures &figures, const BatchFigures &without)
{
    const double storeMs = figures.asideMs / figures.asideCards - without.asideMs / without.asideCards;
    std::printf("records in %s: the store takes %.2f ms a card, %.2f %% of a %.0f ms card (goal: under 5 %%); "
                "wall ratio %.3f\n",
                store, storeMs, 100.0 * storeMs / without.cardMs(), without.cardMs(), figures.wallMs / figures.wireMs);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_batch: no temporary folder\n");
        return 1;
    }
    BatchFigures none;
    if (!runBatch(QStringLiteral("none"), dir.path(), none))
        return 1;
    std::printf("batch restore of %d cards at %d baud, full template with trailers, read back, no records:\n", Cards,
                Baud);
    std::printf("card      outcome  exchanges  wall ms  wire ms both ways  replies alone  ratio\n");
    for (const QString &line : none.lines)
        std::printf("%s\n", qPrintable(line));
    std::printf("all cards: wall %.1f ms, wire both ways %.1f ms, ratio %.3f; worst card %.3f (goal: under 1.10)\n",
                none.wallMs, none.wireMs, none.wallMs / none.wireMs, none.worstRatio);

    BatchFigures sqlite;
    if (!runBatch(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("records.sqlite")), dir.path(), sqlite))
        return 1;
    printStoreTime("SQLite", sqlite, none);

    PostgresServer postgres(PostgresServer::Durability::AsAServer);
    bool failed = false;
    const std::optional<QString> database = BenchDatabase(postgres, "bench_batch", failed);
    if (!database)
        return failed ? 1 : 0;
    BatchFigures server;
    if (!runBatch(*database, dir.path(), server))
        return 1;
    printStoreTime("PostgreSQL on this machine", server, none);
    return 0;
}
