// Whole-card dump through ser2net on loopback, raw and RFC 2217, against the
// same dump on the emulator's pseudo-terminal directly, the emulator paced at
// the reader's line speed: the wall time of each (best of three), its ratio
// to the least time the dump's requests and replies take on the wire (goal:
// under 1.10) and the ratio of each remote one to the direct one (goal: under
// 1.05).

#include "bench/LineTraffic.h"
#include "link/ReaderLink.h"
#include "reader/CardDump.h"
#include "reader/ReaderSession.h"
#include "sim/EmulatorServer.h"
#include "tests/support/Ser2netServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <optional>

using kavrel::card::Key;
using kavrel::link::ReaderLink;
using kavrel::reader::DumpResult;
using kavrel::reader::ReaderSession;
using kavrel::sim::EmulatorOptions;
using kavrel::sim::EmulatorServer;

namespace {

constexpr int Baud = 115200;
constexpr int Runs = 3;

struct DumpTime {
    double wallMs = 1e12; // the best of the runs
    double wireMs = 0;    // that run's requests and replies on the wire
};

// The best wall time of a few whole-card dumps; nullopt when one failed.
std::optional<DumpTime> bestDump(const QString &path, const LineTraffic &traffic)
{
    DumpTime best;
    for (int run = 0; run < Runs; ++run) {
        ReaderLink link;
        // ser2net lets the device go a moment after its last client left, so
        // the other connection of the same device may be turned away at first.
        auto failure = link.open(path);
        for (int retry = 0; failure && retry < 30; ++retry) {
            QThread::msleep(100);
            failure = link.open(path);
        }
        if (failure) {
            std::fprintf(stderr, "bench_remote_dump: %s\n", qPrintable(OpenFailureText(*failure)));
            return std::nullopt;
        }
        ReaderSession session(link);
        const qsizetype start = traffic.mark();
        QElapsedTimer wall;
        wall.start();
        const DumpResult dump = DumpCard(session, {*Key::FromHex("FFFFFFFFFFFF")});
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;
        // The emulator logs a reply once it is sent, a moment after the dump has it.
        QThread::msleep(50);
        if (wallMs < best.wallMs)
            best = {wallMs, WireMs(traffic.bytesSince(start), Baud)};
        if (!dump.image.complete()) {
            std::fprintf(stderr, "bench_remote_dump: the dump through %s is incomplete\n", qPrintable(path));
            return std::nullopt;
        }
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    LineTraffic traffic;
    EmulatorOptions options;
    options.baud = Baud;
    options.frameLog = traffic.frameLog();
    EmulatorServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "bench_remote_dump: the emulator did not start\n");
        return 1;
    }
    const auto direct = bestDump(server.slavePath(), traffic);
    Ser2netServer ser2net(server.slavePath());
    if (!ser2net.error().isEmpty()) {
        std::fprintf(stderr, "bench_remote_dump: %s\n", qPrintable(ser2net.error()));
        return 1;
    }
    const auto raw = bestDump(ser2net.rawUrl(), traffic);
    const auto rfc2217 = bestDump(ser2net.rfc2217Url(), traffic);
    if (!direct || !raw || !rfc2217)
        return 1;
    std::printf("whole-card dump at %d baud, best of %d; wire: requests and replies (goal: under 1.10), "
                "to direct (goal: under 1.05):\n",
                Baud, Runs);
    const auto print = [&](const char *name, const DumpTime &time) {
        std::printf("  %-26s %8.1f ms, wire %.1f ms, ratio %.3f, to direct %.3f\n", name, time.wallMs, time.wireMs,
                    time.wallMs / time.wireMs, time.wallMs / direct->wallMs);
    };
    print("pseudo-terminal directly", *direct);
    print("ser2net raw (tcp://)", *raw);
    print("ser2net RFC 2217", *rfc2217);
    return 0;
}
