#include "sim/app/RunControl.h"

#include "sim/CardFile.h"
#include "sim/app/InputCommand.h"
#include "sim/app/InputLines.h"

#include <QByteArray>

#include <cstdio>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

using kavrel::card::DumpLoad;

namespace kavrel::sim {

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "kavrel-m1-sim: %s\n", qPrintable(text));
}

QString hexUid(const Card &card)
{
    return QString::fromLatin1(card.uid().toHex().toUpper());
}

// A card file that does not load changes nothing: the card in the field stays.
void takeCardFile(EmulatorServer &server, const QString &path, const QByteArray &fileUid)
{
    const DumpLoad dump = ReadCardFile(path);
    if (!dump.ok()) {
        say(QStringLiteral("card %1: %2; the card in the field stays").arg(path, dump.message()));
        return;
    }
    const Card card(dump.value(), fileUid);
    server.putCard(card);
    say(QStringLiteral("card %1 in the field, from %2").arg(hexUid(card), path));
}

void takeLine(EmulatorServer &server, const QByteArray &line, const QByteArray &fileUid)
{
    const InputCommand command = ParseInputLine(line);
    switch (command.kind) {
    case InputCommand::Kind::Nothing:
        break;
    case InputCommand::Kind::In:
        server.setCardPresent(true);
        break;
    case InputCommand::Kind::Out:
        server.setCardPresent(false);
        break;
    case InputCommand::Kind::CardFile:
        takeCardFile(server, command.file, fileUid);
        break;
    case InputCommand::Kind::Uid:
        server.putCard(Card(command.uid));
        say(QStringLiteral("card %1 in the field, fresh from the factory").arg(hexUid(server.card())));
        break;
    case InputCommand::Kind::Refused:
        say(command.refusal);
        break;
    }
}

// Feeds complete lines from standard input; false once the input has ended or
// has turned out not to be lines at all (/dev/zero never ends and never breaks
// a line).
bool readInput(EmulatorServer &server, InputLines &input, const QByteArray &fileUid)
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    const InputLines::Taken taken = input.take(QByteArray(buffer, int(n)));
    for (const QByteArray &line : taken.lines)
        takeLine(server, line, fileUid);
    for (int i = 0; i < taken.droppedLines; ++i)
        std::fprintf(stderr, "kavrel-m1-sim: input line longer than %d bytes dropped\n", InputLines::MaxLineBytes);
    if (input.droppingFor() < MaxRunWithoutNewline)
        return true;
    std::fprintf(stderr,
                 "kavrel-m1-sim: no newline in %d bytes of input: standard input is no longer read; "
                 "SIGUSR1 and SIGUSR2 still move the card\n",
                 MaxRunWithoutNewline);
    return false;
}

} // namespace

sigset_t BlockControlSignals()
{
    sigset_t mask;
    sigemptyset(&mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2})
        sigaddset(&mask, signal);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    return mask;
}

bool WaitForStop(EmulatorServer &server, const sigset_t &mask, const QByteArray &fileUid)
{
    const int signalFd = signalfd(-1, &mask, SFD_CLOEXEC);
    if (signalFd < 0)
        return false;
    // A negative descriptor is skipped by poll, which is how input that has
    // ended drops out.
    pollfd watched[2] = {{signalFd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    InputLines input;
    for (;;) {
        if (poll(watched, 2, -1) < 0)
            continue;
        if (watched[1].revents && !readInput(server, input, fileUid))
            watched[1].fd = -1;
        if (!(watched[0].revents & POLLIN))
            continue;
        signalfd_siginfo info{};
        if (::read(signalFd, &info, sizeof info) != sizeof info)
            continue;
        if (info.ssi_signo == SIGUSR1)
            server.setCardPresent(true);
        else if (info.ssi_signo == SIGUSR2)
            server.setCardPresent(false);
        else
            break;
    }
    ::close(signalFd);
    return true;
}

} // namespace kavrel::sim
