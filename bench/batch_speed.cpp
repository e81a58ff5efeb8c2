// A batch of 20 restores of a full template (data blocks and trailers, every
// written data block read back) by kavrel-m1-cli, as a separate process,
// against the emulator paced at the reader's line speed on a pseudo-terminal.
// For each card: the exchanges, the wall time the batch took for it (from the
// card found to the card verified; the swap of cards is left out), the least
// time that card's requests and replies take on the wire (and its replies
// alone), and the ratio of the wall time to it (goal: under 1.10).

#include "card/CardGeometry.h"
#include "card/DumpFile.h"
#include "sim/Card.h"
#include "sim/EmulatorServer.h"
#include "bench/LineTraffic.h"
#include "tests/support/KavrelNamespaces.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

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

QList<QJsonObject> records(const QString &log)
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
    while (records(log).size() < n) {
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

// The bytes of a card's job both ways: the exchanges that follow the first G
// since the card was laid on the reader that found it; -1 when the log does
// not hold them.
qint64 jobBytes(const QList<LoggedFrame> &frames, qsizetype laidAt, int exchanges)
{
    qsizetype found = laidAt;
    while (found < frames.size() && !isCardFound(frames[found]))
        ++found;
    qint64 bytes = 0;
    for (int i = 0; i < exchanges; ++i) {
        const qsizetype request = found + 1 + 2 * i;
        if (request + 1 >= frames.size() || !frames[request].request || frames[request + 1].request)
            return -1;
        bytes += frames[request].bytes.size() + frames[request + 1].bytes.size();
    }
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString templateFile = dir.filePath(QStringLiteral("template.json"));
    const QString log = dir.filePath(QStringLiteral("batch.jsonl"));
    const CardImage image = *CardImage::FromBytes(templateImage());
    if (!dir.isValid() || !WriteDumpFile(templateFile, image, DumpFormat::Json).ok()) {
        std::fprintf(stderr, "bench_batch: cannot write the template into a temporary folder\n");
        return 1;
    }
    LineTraffic traffic;
    EmulatorOptions options;
    options.baud = Baud;
    options.cardPresent = false;
    options.frameLog = traffic.frameLog();
    EmulatorServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "bench_batch: the emulator did not start\n");
        return 1;
    }
    // The tool's records store and settings go into the temporary folder, not
    // the user's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    QProcess batch;
    batch.setProcessEnvironment(environment);
    batch.start(QStringLiteral(KAVREL_CLI_PROGRAM),
                {"--port", server.slavePath(), "batch", "restore", "--trailers", "--count", QString::number(Cards),
                 "--log", log, templateFile});
    batch.closeWriteChannel();
    QByteArray err;
    QList<qsizetype> laidAt;
    for (int n = 0; n < Cards; ++n) {
        if (!waitingFor(batch, err, n + 1)) {
            std::fprintf(stderr, "bench_batch: the batch ended early: %s\n", err.constData());
            return 1;
        }
        laidAt.append(traffic.mark());
        server.putCard(Card(QByteArray::fromHex(QByteArray::number(0xB0000000 + n, 16))));
        if (!recordsReach(log, n + 1, batch)) {
            std::fprintf(stderr, "bench_batch: the batch ended early: %s\n", err.constData());
            return 1;
        }
        server.setCardPresent(false);
    }
    batch.waitForFinished(WaitMs);
    server.stop();

    std::printf("batch restore of %d cards at %d baud, full template with trailers, read back:\n", Cards, Baud);
    std::printf("card      outcome  exchanges  wall ms  wire ms both ways  replies alone  ratio\n");
    const QList<LoggedFrame> frames = traffic.frames();
    const QList<QJsonObject> cards = records(log);
    double worst = 0;
    double wallSum = 0;
    double wireSum = 0;
    for (qsizetype n = 0; n < cards.size() && n < laidAt.size(); ++n) {
        const QJsonObject &record = cards[n];
        const qint64 bytes = jobBytes(frames, laidAt[n], record.value("exchanges").toInt());
        if (bytes < 0) {
            std::fprintf(stderr, "bench_batch: the frame log does not hold card %s's exchanges\n",
                         qPrintable(record.value("uid").toString()));
            return 1;
        }
        const double wallMs = record.value("seconds").toDouble() * 1000.0;
        const double wireMs = WireMs(bytes, Baud);
        worst = std::max(worst, wallMs / wireMs);
        wallSum += wallMs;
        wireSum += wireMs;
        std::printf("%s  %-7s  %9d  %7.1f  %17.1f  %13.1f  %.3f\n", qPrintable(record.value("uid").toString()),
                    qPrintable(record.value("outcome").toString()), record.value("exchanges").toInt(), wallMs, wireMs,
                    WireMs(record.value("replyBytes").toInteger(), Baud), wallMs / wireMs);
    }
    std::printf("all cards: wall %.1f ms, wire both ways %.1f ms, ratio %.3f; worst card %.3f (goal: under 1.10)\n",
                wallSum, wireSum, wallSum / wireSum, worst);
    return batch.exitCode();
}
