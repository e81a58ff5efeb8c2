#include "sim/app/InputCommand.h"
#include "sim/app/InputLines.h"
#include "sim/app/LogPrinter.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using kavrel::sim::InputCommand;
using kavrel::sim::InputLines;
using kavrel::sim::LogPrinter;
using kavrel::sim::ParseInputLine;

namespace {

QByteArray readAll(int fd)
{
    QByteArray all;
    for (;;) {
        pollfd input{fd, POLLIN, 0};
        if (poll(&input, 1, 1000) <= 0)
            return all;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return all;
        all.append(buffer, int(n));
    }
}

// Reads until the bytes end with ending, however slowly they come.
QByteArray readUntil(int fd, const QByteArray &ending)
{
    QByteArray all;
    QDeadlineTimer deadline(30000);
    while (!all.endsWith(ending) && !deadline.hasExpired()) {
        pollfd input{fd, POLLIN, 0};
        if (poll(&input, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        all.append(buffer, int(n));
    }
    return all;
}

} // namespace

// The emulator program's standard input lines and its frame log printer.
class SimInputAndLogTest : public QObject {
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<int>("dropped");
        const QByteArray longest(InputLines::MaxLineBytes, 'x');
        QTest::newRow("two lines in one read") << QList<QByteArray>{"in\nout\n"} << QList<QByteArray>{"in", "out"} << 0;
        QTest::newRow("a line over three reads") << QList<QByteArray>{"o", "u", "t\n"} << QList<QByteArray>{"out"} << 0;
        QTest::newRow("no newline yet") << QList<QByteArray>{"in"} << QList<QByteArray>{} << 0;
        QTest::newRow("the longest line") << QList<QByteArray>{longest + "\n"} << QList<QByteArray>{longest} << 0;
        QTest::newRow("one byte too long, then a line")
            << QList<QByteArray>{longest + "x", "yz\nin\n"} << QList<QByteArray>{"in"} << 1;
        QTest::newRow("a long line's tail is no line")
            << QList<QByteArray>{longest + longest + "out\n"} << QList<QByteArray>{} << 1;
        QTest::newRow("zero bytes") << QList<QByteArray>{QByteArray(1000, '\0')} << QList<QByteArray>{} << 0;
    }
    void lines()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(int, dropped);
        InputLines input;
        QList<QByteArray> taken;
        int droppedLines = 0;
        for (const QByteArray &chunk : chunks) {
            const InputLines::Taken t = input.take(chunk);
            taken += t.lines;
            droppedLines += t.droppedLines;
        }
        QCOMPARE(taken, lines);
        QCOMPARE(droppedLines, dropped);
    }

    void lineCommands_data()
    {
        using Kind = InputCommand::Kind;
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("blank") << QByteArray(" \t ") << Kind::Nothing << QString() << QByteArray() << QString();
        QTest::newRow("in, spaced") << QByteArray("  in ") << Kind::In << QString() << QByteArray() << QString();
        QTest::newRow("out") << QByteArray("out") << Kind::Out << QString() << QByteArray() << QString();
        QTest::newRow("out with a word after")
            << QByteArray("out now") << Kind::Refused << QString() << QByteArray() << "unknown input \"out now\"";
        QTest::newRow("card with a path holding spaces") << QByteArray("card\t/tmp/my cards/a.mct ") << Kind::CardFile
                                                         << "/tmp/my cards/a.mct" << QByteArray() << QString();
        QTest::newRow("card without a file")
            << QByteArray("card") << Kind::Refused << QString() << QByteArray() << "\"card\" needs a dump file";
        QTest::newRow("uid, lower case") << QByteArray("uid 0badcafe") << Kind::Uid << QString()
                                         << QByteArray::fromHex("0BADCAFE") << QString();
        QTest::newRow("uid of 7 digits") << QByteArray("uid 0BADCAF") << Kind::Refused << QString() << QByteArray()
                                         << "uid \"0BADCAF\": a UID is 4 bytes, 8 hexadecimal digits";
        QTest::newRow("uid of 7 bytes") << QByteArray("uid 04112233445566") << Kind::Refused << QString()
                                        << QByteArray() << "a UID is 4 bytes";
        QTest::newRow("uid not hexadecimal")
            << QByteArray("uid 0BADCAFG") << Kind::Refused << QString() << QByteArray() << "a UID is 4 bytes";
        QTest::newRow("uid split by a space")
            << QByteArray("uid 0BAD CAFE") << Kind::Refused << QString() << QByteArray() << "a UID is 4 bytes";
        QTest::newRow("uid without digits")
            << QByteArray("uid") << Kind::Refused << QString() << QByteArray() << "uid \"\": a UID is 4 bytes";
        QTest::newRow("control bytes are shown, not printed")
            << QByteArray("uid \x1b[2J") << Kind::Refused << QString() << QByteArray() << "uid \"\\x1b[2J\"";
        QTest::newRow("unknown word") << QByteArray("fly") << Kind::Refused << QString() << QByteArray()
                                      << "unknown input \"fly\": \"in\", \"out\", \"card FILE\" or \"uid HEX\"";
    }
    void lineCommands()
    {
        QFETCH(QByteArray, line);
        QFETCH(InputCommand::Kind, kind);
        QFETCH(QString, file);
        QFETCH(QByteArray, uid);
        QFETCH(QString, refusal);
        const InputCommand command = ParseInputLine(line);
        QCOMPARE(command.kind, kind);
        QCOMPARE(command.file, file);
        QCOMPARE(command.uid, uid);
        QVERIFY2(refusal.isEmpty() ? command.refusal.isEmpty() : command.refusal.contains(refusal),
                 qPrintable(command.refusal));
    }

    void droppingCountsTheRunWithoutNewline()
    {
        InputLines input;
        input.take(QByteArray(InputLines::MaxLineBytes, 'x'));
        QCOMPARE(input.droppingFor(), 0);
        input.take(QByteArray(10000, '\0'));
        QCOMPARE(input.droppingFor(), InputLines::MaxLineBytes + 10000);
        input.take("\n");
        QCOMPARE(input.droppingFor(), 0);
    }

    void printerNeverWaitsForAStuckOutputAndSaysWhatItDropped()
    {
        int pipe[2];
        QCOMPARE(::pipe2(pipe, O_CLOEXEC), 0);
        QCOMPARE(fcntl(pipe[0], F_SETPIPE_SZ, 8192), 8192);
        const int lines = 3 * LogPrinter::MaxWaitingLines;
        QElapsedTimer printing;
        {
            LogPrinter printer(pipe[1]);
            printing.start();
            for (int i = 0; i < lines; ++i)
                printer.print(QStringLiteral("line %1").arg(i));
            // Nothing reads the pipe: the printer gives up the rest when it goes.
        }
        QVERIFY2(printing.elapsed() < 5000, qPrintable(QString("%1 ms").arg(printing.elapsed())));
        ::close(pipe[1]);
        const QByteArray printed = readAll(pipe[0]);
        ::close(pipe[0]);
        QVERIFY2(printed.startsWith("line 0\nline 1\n"), printed.left(100).constData());
        QVERIFY(!printed.contains("line " + QByteArray::number(lines - 1) + "\n"));
    }

    void printerNotesTheDroppedLinesOnceTheOutputTakesLinesAgain()
    {
        int pipe[2];
        QCOMPARE(::pipe2(pipe, O_CLOEXEC), 0);
        QCOMPARE(fcntl(pipe[0], F_SETPIPE_SZ, 8192), 8192);
        const int lines = 3 * LogPrinter::MaxWaitingLines;
        QByteArray printed;
        {
            LogPrinter printer(pipe[1]);
            for (int i = 0; i < lines; ++i)
                printer.print(QStringLiteral("line %1").arg(i));
            printed = readAll(pipe[0]);
            printer.print(QStringLiteral("after"));
            printed += readUntil(pipe[0], "\nafter\n");
        }
        ::close(pipe[1]);
        ::close(pipe[0]);
        const QList<QByteArray> got = printed.trimmed().split('\n');
        QCOMPARE(got.last(), QByteArray("after"));
        // Every line is either printed or counted in a note.
        int shown = 0;
        int counted = 0;
        for (const QByteArray &line : got) {
            if (line.startsWith("line "))
                ++shown;
            else if (line.endsWith(" log lines dropped: the output did not take them)"))
                counted += line.mid(1).split(' ').first().toInt();
        }
        // Where the note of a run of dropped lines falls depends on when the
        // printer's thread takes its next line; that one comes is certain,
        // since the pipe and the waiting lines hold fewer than were printed.
        QVERIFY(counted > 0);
        QCOMPARE(shown + counted, lines);
    }
};

QTEST_GUILESS_MAIN(SimInputAndLogTest)
#include "tst_sim_input_and_log.moc"
