// Soak: N exchanges (argument, default 100000) of S, G, H60 and O60 of 10
// sectors in turn against the emulator program through the link. Prints the
// failures (goal: 0), exchanges per second, and the resident memory of both
// sides at the start and the end (goal: no growth beyond noise).

#include "config/ComPorts.h"
#include "protocol/Commands.h"
#include "tests/support/LinkExchange.h"
#include "tests/support/ResidentMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using kavrel::card::Key;
using kavrel::config::ComPortDevice;
using kavrel::link::ReaderLink;
using kavrel::protocol::CardIdBody;
using kavrel::protocol::ReadBlockBody;
using kavrel::protocol::ReadSectorRunBody;
using kavrel::protocol::SerialNumberBody;

namespace {

const Key AnyKey = *Key::FromHex("FFFFFFFFFFFF");

// One exchange of the mix; true when its reply is accepted.
bool exchangeNumber(ReaderLink &link, long long n)
{
    switch (n % 4) {
    case 0:
        return JudgeSerialNumber(ExchangeOnLink(link, SerialNumberBody(), false)).ok();
    case 1:
        return JudgeCardId(ExchangeOnLink(link, CardIdBody(), false)).ok();
    case 2:
        return JudgeReadBlock(ExchangeOnLink(link, ReadBlockBody(AnyKey, int(n / 4 % 128)), false)).ok();
    default:
        return JudgeReadSectorRun(ExchangeOnLink(link, ReadSectorRunBody(AnyKey, int(n / 4 % 22), 10), true)).ok();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The emulator becomes COM1 in a settings folder of its own, not the operator's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const long long count = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: bench_soak [number of exchanges, default 100000]\n");
        return 2;
    }

    QProcess emulator;
    emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    emulator.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kavrel-m1-sim"), {"--com", "1"});
    if (!emulator.waitForStarted() || !emulator.waitForReadyRead(10000)) {
        std::fprintf(stderr, "kavrel-m1-sim did not start next to bench_soak\n");
        return 1;
    }
    const qint64 emulatorPid = emulator.processId();
    const qint64 ownPid = QCoreApplication::applicationPid();
    ReaderLink link;
    if (const auto failure = link.open(ComPortDevice(1))) {
        std::fprintf(stderr, "%s\n", qPrintable(OpenFailureText(*failure)));
        return 1;
    }

    // The first round of the mix settles the buffers before memory is read.
    long long failures = 0;
    for (long long n = 0; n < 4; ++n)
        failures += exchangeNumber(link, n) ? 0 : 1;
    const long long ownBefore = ResidentKb(ownPid);
    const long long emulatorBefore = ResidentKb(emulatorPid);

    QElapsedTimer wall;
    wall.start();
    for (long long n = 4; n < count; ++n)
        failures += exchangeNumber(link, n) ? 0 : 1;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;

    std::printf("%lld exchanges (S, G, H60, O60 of 10 sectors in turn): %lld failed (goal: 0), "
                "%.0f exchanges per second\n",
                count, failures, double(count - 4) / seconds);
    std::printf("resident memory, this side: %lld kB at the start, %lld kB at the end\n", ownBefore,
                ResidentKb(ownPid));
    std::printf("resident memory, emulator:  %lld kB at the start, %lld kB at the end\n", emulatorBefore,
                ResidentKb(emulatorPid));
    link.close();
    emulator.terminate();
    emulator.waitForFinished(10000);
    return failures == 0 ? 0 : 1;
}
