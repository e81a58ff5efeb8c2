#include "sim/app/ProgramOptions.h"

#include "card/HexText.h"
#include "config/ComPorts.h"
#include "config/Settings.h"
#include "link/PortUrl.h"

#include <QCommandLineParser>

#include <limits>
#include <optional>

using kavrel::card::CardImage;
using kavrel::card::IsHexDigits;
using kavrel::config::ComPortRange;
using kavrel::config::LastComPort;
using kavrel::config::SettingsFilePath;
using kavrel::link::ParsedPortUrl;
using kavrel::link::ParsePortUrl;

namespace kavrel::sim {

namespace {

constexpr int MaxWaitMs = 60000;
constexpr int MaxNoiseBytes = 1000;
constexpr int MaxBaud = 4000000;
constexpr int LastBlock = 255;

bool isPrintable(const QString &text, int length)
{
    if (text.size() != length)
        return false;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

class Reader {
public:
    explicit Reader(const QCommandLineParser &parser)
        : parser_(parser)
    {}

    std::optional<int> number(const QString &name, int low, int high)
    {
        const auto value = wholeNumber(name, parser_.value(name), low, high);
        return value ? std::optional(int(*value)) : std::nullopt;
    }

    // Each value of an option that may be given more than once.
    QList<int> numbers(const QString &name, int low, int high)
    {
        QList<int> values;
        for (const QString &text : parser_.values(name))
            if (const auto value = wholeNumber(name, text, low, high))
                values.append(int(*value));
        return values;
    }

    std::optional<qint64> wholeNumber(const QString &name, const QString &text, qint64 low, qint64 high)
    {
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (!ok || value < low || value > high) {
            fail(QStringLiteral("--%1 takes a whole number from %2 to %3").arg(name).arg(low).arg(high));
            return std::nullopt;
        }
        return value;
    }

    std::optional<QByteArray> text(const QString &name, int length)
    {
        const QString value = parser_.value(name);
        if (!isPrintable(value, length)) {
            fail(QStringLiteral("--%1 takes exactly %2 printable ASCII characters").arg(name).arg(length));
            return std::nullopt;
        }
        return value.toLatin1();
    }

    void fail(const QString &message)
    {
        if (error.isEmpty())
            error = message;
    }

    QString error;

private:
    const QCommandLineParser &parser_;
};

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Emulates the KAVREL-M1 card reader on a pseudo-terminal and prints its device path.\n"
                       "Stop it with SIGINT, SIGTERM or SIGHUP. SIGUSR1 or the input line \"in\" puts\n"
                       "the card in the field, SIGUSR2 or the line \"out\" takes it out."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("com"),
         QStringLiteral("Make the emulator COM port <n> (%1) in the settings file.").arg(ComPortRange()),
         QStringLiteral("n")},
        {QStringLiteral("served-at"),
         QStringLiteral("With --com: write <url> (tcp://HOST:PORT or rfc2217://HOST:PORT, where ser2net serves "
                        "this emulator's device, e.g. through --link) as the COM port's device in place of the "
                        "pseudo-terminal."),
         QStringLiteral("url")},
        {QStringLiteral("link"),
         QStringLiteral("Make a symbolic link to the device at <path>. A link to a pseudo-terminal that is gone "
                        "(left by a killed emulator) is replaced; anything else at <path> is refused."),
         QStringLiteral("path")},
        {QStringLiteral("uid"),
         QStringLiteral("UID of a fresh card, or of a --card file without block 0, 8 hexadecimal digits."),
         QStringLiteral("hex"), QString::fromLatin1(DefaultUid.toHex().toUpper())},
        {QStringLiteral("serial"), QStringLiteral("Serial number, 8 characters."), QStringLiteral("text"),
         QString::fromLatin1(DefaultSerialNumber)},
        {QStringLiteral("version-text"), QStringLiteral("Version text, 16 characters."), QStringLiteral("text"),
         QString::fromLatin1(DefaultVersion)},
        {QStringLiteral("card"),
         QStringLiteral("Load the card from a dump: .mct, .json, .bin, .mfd or .eml by the extension, raw "
                        "bytes for any other. What the file does not hold is as on a fresh card."),
         QStringLiteral("file")},
        {QStringLiteral("save"),
         QStringLiteral("Write the card to <file> after every change and on exit, in the format its "
                        "extension tells, raw bytes for any other."),
         QStringLiteral("file")},
        {QStringLiteral("no-card"), QStringLiteral("Start with no card in the field.")},
        {QStringLiteral("baud"),
         QStringLiteral("Line speed, 10 bits a byte: a request is taken up only once all its bytes could have "
                        "come in, counted from its first byte, and the reply goes out at this speed (default: "
                        "no pacing)."),
         QStringLiteral("rate")},
        {QStringLiteral("delay"), QStringLiteral("Fault: wait <ms> before each reply, from the complete request."),
         QStringLiteral("ms")},
        {QStringLiteral("gap"), QStringLiteral("Fault: wait <ms> between reply bytes."), QStringLiteral("ms")},
        {QStringLiteral("echo"), QStringLiteral("Fault: send the request back before the reply.")},
        {QStringLiteral("noise"), QStringLiteral("Fault: send <n> noise bytes before the reply's STX."),
         QStringLiteral("n")},
        {QStringLiteral("bad-checksum"), QStringLiteral("Fault: send replies with a wrong checksum.")},
        {QStringLiteral("no-reply"), QStringLiteral("Fault: neither answer nor carry out requests.")},
        {QStringLiteral("status"), QStringLiteral("Fault: send these 2 characters in place of status \"00\"."),
         QStringLiteral("xx")},
        {QStringLiteral("flaky-field"),
         QStringLiteral("Fault: each card command (G, H60, I60, N60, O60) finds no card, status 01, with this "
                        "chance (0-100)."),
         QStringLiteral("percent")},
        {QStringLiteral("seed"),
         QStringLiteral("Seed for --flaky-field (0-4294967295): the same seed, the same misses (default: from "
                        "the clock, said on standard error)."),
         QStringLiteral("n")},
        {QStringLiteral("card-time"),
         QStringLiteral("Fault: each card command takes <ms> longer before its reply; S and V do not."),
         QStringLiteral("ms")},
        {QStringLiteral("drop-write"),
         QStringLiteral("Fault: a write to <block> (0-255) is confirmed as written, but the card keeps its "
                        "bytes; give it once for each block."),
         QStringLiteral("block")},
        {QStringLiteral("log"), QStringLiteral("Print every frame in and out with a timestamp.")},
    });
}

// Qt's text names the program by the path it was started with; the usage line
// names it as it is installed.
QString helpText(const QCommandLineParser &parser)
{
    const QString text = parser.helpText();
    return QStringLiteral("Usage: kavrel-m1-sim [options]") + text.mid(text.indexOf(QLatin1Char('\n')))
        + QStringLiteral("\nExit status:\n"
                         "  0  stopped by SIGINT, SIGTERM or SIGHUP, or the help or the version shown\n"
                         "  1  could not start or save: a --card or --save file that is not a regular\n"
                         "     file or not usable, --uid with a --card file that holds block 0, no\n"
                         "     pseudo-terminal, a link that cannot be made or a --link path that\n"
                         "     holds something else\n"
                         "  2  the command line is wrong\n"
                         "\nSettings file: %1\n"
                         "\nSee kavrel-m1-sim(1).\n")
              .arg(SettingsFilePath());
}

void readFaults(const QCommandLineParser &parser, Reader &reader, ReplyFaults &faults)
{
    if (parser.isSet(QStringLiteral("delay")))
        faults.delayMs = reader.number(QStringLiteral("delay"), 0, MaxWaitMs).value_or(0);
    if (parser.isSet(QStringLiteral("gap")))
        faults.gapMs = reader.number(QStringLiteral("gap"), 0, MaxWaitMs).value_or(0);
    if (parser.isSet(QStringLiteral("noise")))
        faults.noiseBytes = reader.number(QStringLiteral("noise"), 0, MaxNoiseBytes).value_or(0);
    if (parser.isSet(QStringLiteral("status")))
        faults.status = reader.text(QStringLiteral("status"), 2).value_or(QByteArray());
    faults.echo = parser.isSet(QStringLiteral("echo"));
    faults.badChecksum = parser.isSet(QStringLiteral("bad-checksum"));
    faults.noReply = parser.isSet(QStringLiteral("no-reply"));
}

void readModuleFaults(const QCommandLineParser &parser, Reader &reader, ModuleFaults &faults)
{
    if (parser.isSet(QStringLiteral("flaky-field")))
        faults.flakyFieldPercent = reader.number(QStringLiteral("flaky-field"), 0, 100).value_or(0);
    if (parser.isSet(QStringLiteral("seed"))) {
        const auto seed = reader.wholeNumber(QStringLiteral("seed"), parser.value(QStringLiteral("seed")), 0,
                                             std::numeric_limits<quint32>::max());
        if (seed)
            faults.seed = quint32(*seed);
    }
    if (parser.isSet(QStringLiteral("card-time")))
        faults.cardTimeMs = reader.number(QStringLiteral("card-time"), 0, MaxWaitMs).value_or(0);
    faults.droppedWriteBlocks = reader.numbers(QStringLiteral("drop-write"), 0, LastBlock);
}

} // namespace

ParsedCommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    ParsedCommandLine parsed;
    parsed.helpText = helpText(parser);
    if (!parser.parse(arguments)) {
        // Qt ends its message with a full stop; ours carry none.
        parsed.error = parser.errorText();
        if (parsed.error.endsWith(QLatin1Char('.')))
            parsed.error.chop(1);
        return parsed;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parsed.showHelp = true;
        return parsed;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        parsed.showVersion = true;
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        parsed.error = QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first());
        return parsed;
    }

    Reader reader(parser);
    ProgramOptions &options = parsed.options;
    EmulatorOptions &emulator = options.emulator;
    const QByteArray uid = parser.value(QStringLiteral("uid")).toLatin1();
    if (!IsHexDigits(uid, 2 * CardImage::UidSize))
        reader.fail(QStringLiteral("--uid takes 8 hexadecimal digits"));
    else if (parser.isSet(QStringLiteral("uid")))
        options.uid = QByteArray::fromHex(uid);
    emulator.card = Card(options.uid.value_or(DefaultUid));
    emulator.identity.serialNumber = reader.text(QStringLiteral("serial"), 8).value_or(QByteArray());
    emulator.identity.version = reader.text(QStringLiteral("version-text"), 16).value_or(QByteArray());
    options.cardFile = parser.value(QStringLiteral("card"));
    options.saveFile = parser.value(QStringLiteral("save"));
    emulator.cardPresent = !parser.isSet(QStringLiteral("no-card"));
    if (parser.isSet(QStringLiteral("baud")))
        emulator.baud = reader.number(QStringLiteral("baud"), 1, MaxBaud).value_or(0);
    readFaults(parser, reader, emulator.faults);
    readModuleFaults(parser, reader, emulator.module);
    if (parser.isSet(QStringLiteral("com")))
        options.comPort = reader.number(QStringLiteral("com"), 1, LastComPort).value_or(0);
    if (parser.isSet(QStringLiteral("served-at"))) {
        const ParsedPortUrl url = ParsePortUrl(parser.value(QStringLiteral("served-at")));
        if (!url.url)
            reader.fail(QStringLiteral("--served-at ") + url.problem);
        else if (options.comPort == 0)
            reader.fail(QStringLiteral("--served-at needs --com N: it names the device of that COM port"));
        else
            options.comUrl = PortUrlText(*url.url);
    }
    options.linkPath = parser.value(QStringLiteral("link"));
    if (parser.isSet(QStringLiteral("link")) && options.linkPath.isEmpty())
        reader.fail(QStringLiteral("--link takes a path"));
    options.log = parser.isSet(QStringLiteral("log"));
    parsed.error = reader.error;
    return parsed;
}

} // namespace kavrel::sim
