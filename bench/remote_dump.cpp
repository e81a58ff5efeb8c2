// Whole-card dump through ser2net on loopback, raw and RFC 2217, against the
// same dump on the emulator's pseudo-terminal directly, the emulator paced at
// the reader's line speed: the wall time of each (best of three) and the
// ratio to the direct one (goal: under 1.05).

#include "link/ReaderLink.h"
#include "reader/CardDump.h"
#include "reader/ReaderSession.h"
#include "sim/EmulatorServer.h"
#include "tests/support/KavrelNamespaces.h"
#include "tests/support/Ser2netServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int Baud = 115200;
constexpr int Runs = 3;

// The best wall time of a few whole-card dumps in ms; nullopt when one failed.
std::optional<double> bestDumpMs(const QString &path)
{
    double best = 1e12;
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
        QElapsedTimer wall;
        wall.start();
        const DumpResult dump = DumpCard(session, {*Key::FromHex("FFFFFFFFFFFF")});
        best = std::min(best, double(wall.nsecsElapsed()) / 1e6);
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
    EmulatorOptions options;
    options.baud = Baud;
    EmulatorServer server(options);
    if (!server.start()) {
        std::fprintf(stderr, "bench_remote_dump: the emulator did not start\n");
        return 1;
    }
    const auto direct = bestDumpMs(server.slavePath());
    Ser2netServer ser2net(server.slavePath());
    if (!ser2net.error().isEmpty()) {
        std::fprintf(stderr, "bench_remote_dump: %s\n", qPrintable(ser2net.error()));
        return 1;
    }
    const auto raw = bestDumpMs(ser2net.rawUrl());
    const auto rfc2217 = bestDumpMs(ser2net.rfc2217Url());
    if (!direct || !raw || !rfc2217)
        return 1;
    std::printf("whole-card dump at %d baud, best of %d:\n", Baud, Runs);
    std::printf("  pseudo-terminal directly   %8.1f ms\n", *direct);
    std::printf("  ser2net raw (tcp://)       %8.1f ms, ratio %.3f (goal: under 1.05)\n", *raw, *raw / *direct);
    std::printf("  ser2net RFC 2217           %8.1f ms, ratio %.3f (goal: under 1.05)\n", *rfc2217,
                *rfc2217 / *direct);
    return 0;
}
