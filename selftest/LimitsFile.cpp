#include "selftest/LimitsFile.h"

#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"
#include "card/JsonKeyLine.h"
#include "card/JsonRepeatedKey.h"
#include "card/LoadError.h"
#include "files/BoundedRead.h"
#include "result/PrintableText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using kavrel::card::BlockInSector;
using kavrel::card::FindRepeatedJsonKey;
using kavrel::card::IsTrailer;
using kavrel::card::JsonKeyLine;
using kavrel::card::LineAtOffset;
using kavrel::card::LoadFailure;
using kavrel::card::ParseBlockAddress;
using kavrel::card::SectorOfBlock;
using kavrel::files::ReadBounded;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::PrintableText;
using kavrel::result::Result;

namespace kavrel::selftest {

namespace {

const QString VersionKey = QStringLiteral("version");
const QString DetectKey = QStringLiteral("detect");
const QString TriesKey = QStringLiteral("tries");
const QString MinKey = QStringLiteral("min");
const QString ReplyMsKey = QStringLiteral("replyMs");
const QString ScratchKey = QStringLiteral("scratch");

const QString KnownKeys = QStringLiteral("the limits are version, detect (tries, min), replyMs and scratch");

// A JSON value as a file writes it, for naming it in a message.
QString jsonText(const QJsonValue &value)
{
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

std::optional<int> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::floor(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

struct KeyAt {
    QString name;
    int line = 0;
};

class LimitsParser {
public:
    LimitsParser(const QByteArray &contents, const QString &fileName)
        : contents_(contents)
        , fileName_(fileName)
    {}

    Result<Limits> parse() const
    {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(contents_, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return refused(LineAtOffset(contents_, parseError.offset),
                           QStringLiteral("not valid JSON: %1").arg(parseError.errorString()));
        if (!document.isObject())
            return refused(1, QStringLiteral("the limits are a JSON object, e.g. {\"detect\": {\"tries\": 20}}"));
        // Qt keeps one of two values silently; which one the file meant is unknown.
        if (const auto repeated = FindRepeatedJsonKey(contents_)) {
            const QString where = repeated->parentKey.isEmpty()
                ? QString()
                : QStringLiteral(" in \"%1\"").arg(PrintableText(repeated->parentKey));
            return refused(repeated->line,
                           QStringLiteral("\"%1\" appears twice%2 (first on line %3)")
                               .arg(PrintableText(repeated->key), where)
                               .arg(repeated->firstLine));
        }
        const QJsonObject root = document.object();
        if (const auto unknown = unknownKeys(root))
            return *unknown;
        Limits limits;
        for (const auto &read : {&LimitsParser::readVersion, &LimitsParser::readDetect, &LimitsParser::readReplyMs,
                                 &LimitsParser::readScratch}) {
            if (const Check done = (this->*read)(root, limits); !done.ok())
                return done.failure();
        }
        return limits;
    }

private:
    Failure refused(int line, const QString &reason) const { return LoadFailure(fileName_, line, reason); }

    int lineOf(const QString &section, const QString &key) const
    {
        return JsonKeyLine(contents_, section.toUtf8(), key);
    }

    // The object's keys in the order the file gives them.
    QList<KeyAt> keysInFileOrder(const QJsonObject &object, const QString &section) const
    {
        QList<KeyAt> keys;
        for (const QString &key : object.keys())
            keys.append({key, lineOf(section, key)});
        std::stable_sort(keys.begin(), keys.end(), [](const KeyAt &a, const KeyAt &b) { return a.line < b.line; });
        return keys;
    }

    // Every unknown key at once, so that one run of the file finds them all.
    std::optional<Failure> unknownKeys(const QJsonObject &root) const
    {
        QList<KeyAt> unknown;
        for (const KeyAt &key : keysInFileOrder(root, {})) {
            if (key.name != VersionKey && key.name != DetectKey && key.name != ReplyMsKey && key.name != ScratchKey)
                unknown.append(key);
        }
        const QJsonValue detect = root.value(DetectKey);
        for (const KeyAt &key : keysInFileOrder(detect.toObject(), DetectKey)) {
            if (key.name != TriesKey && key.name != MinKey)
                unknown.append({DetectKey + QLatin1Char('.') + key.name, key.line});
        }
        if (unknown.isEmpty())
            return std::nullopt;
        std::stable_sort(unknown.begin(), unknown.end(),
                         [](const KeyAt &a, const KeyAt &b) { return a.line < b.line; });
        if (unknown.size() == 1)
            return refused(
                unknown.first().line,
                QStringLiteral("unknown key \"%1\"; %2").arg(PrintableText(unknown.first().name), KnownKeys));
        QStringList named;
        for (const KeyAt &key : unknown)
            named.append(QStringLiteral("\"%1\" (line %2)").arg(PrintableText(key.name)).arg(key.line));
        return refused(unknown.first().line,
                       QStringLiteral("unknown keys %1; %2").arg(named.join(QStringLiteral(", ")), KnownKeys));
    }

    Check readVersion(const QJsonObject &root, Limits &limits) const
    {
        const QJsonValue value = root.value(VersionKey);
        if (value.isUndefined())
            return {};
        const int line = lineOf({}, VersionKey);
        if (!value.isString())
            return refused(line,
                           QStringLiteral("version is %1, not a text: the regular expression the version must match")
                               .arg(jsonText(value)));
        const QRegularExpression pattern(value.toString());
        if (!pattern.isValid())
            return refused(line,
                           QStringLiteral("version %1 is not a regular expression: %2 at character %3")
                               .arg(jsonText(value), pattern.errorString())
                               .arg(pattern.patternErrorOffset() + 1));
        limits.version = pattern;
        return {};
    }

    Check readDetect(const QJsonObject &root, Limits &limits) const
    {
        const QJsonValue value = root.value(DetectKey);
        if (value.isUndefined())
            return {};
        if (!value.isObject())
            return refused(
                lineOf({}, DetectKey),
                QStringLiteral("detect is %1, not an object with \"tries\" and \"min\"").arg(jsonText(value)));
        const QJsonObject detect = value.toObject();
        if (detect.contains(TriesKey)) {
            const int line = lineOf(DetectKey, TriesKey);
            const QJsonValue tries = detect.value(TriesKey);
            const auto number = wholeNumber(tries);
            if (!number)
                return refused(line, QStringLiteral("detect.tries is %1, not a whole number").arg(jsonText(tries)));
            if (*number < 1 || *number > MaxDetectTries)
                return refused(line,
                               QStringLiteral("detect.tries is %1; the test tries 1 to %2 times")
                                   .arg(*number)
                                   .arg(MaxDetectTries));
            limits.detectTries = *number;
        }
        limits.detectMin = limits.detectTries;
        if (detect.contains(MinKey)) {
            const int line = lineOf(DetectKey, MinKey);
            const QJsonValue min = detect.value(MinKey);
            const auto number = wholeNumber(min);
            if (!number)
                return refused(line, QStringLiteral("detect.min is %1, not a whole number").arg(jsonText(min)));
            if (*number < 1 || *number > limits.detectTries)
                return refused(line,
                               QStringLiteral("detect.min is %1; it lies within 1 and detect.tries (%2)")
                                   .arg(*number)
                                   .arg(limits.detectTries));
            limits.detectMin = *number;
        }
        return {};
    }

    Check readReplyMs(const QJsonObject &root, Limits &limits) const
    {
        const QJsonValue value = root.value(ReplyMsKey);
        if (value.isUndefined())
            return {};
        if (!value.isObject())
            return refused(
                lineOf({}, ReplyMsKey),
                QStringLiteral("replyMs is %1, not an object of commands and milliseconds, e.g. {\"H60\": 150}")
                    .arg(jsonText(value)));
        const QJsonObject replyMs = value.toObject();
        for (const KeyAt &command : keysInFileOrder(replyMs, ReplyMsKey)) {
            if (!TestCommands().contains(command.name))
                return refused(command.line,
                               QStringLiteral("replyMs names \"%1\", a command the test does not send; it "
                                              "sends %2")
                                   .arg(PrintableText(command.name), TestCommands().join(QStringLiteral(", "))));
            const QJsonValue ms = replyMs.value(command.name);
            if (!ms.isDouble() || ms.toDouble() <= 0)
                return refused(command.line,
                               QStringLiteral("replyMs.%1 is %2, not a positive number of milliseconds")
                                   .arg(command.name, jsonText(ms)));
            limits.replyMs.insert(command.name, ms.toDouble());
        }
        return {};
    }

    Check readScratch(const QJsonObject &root, Limits &limits) const
    {
        const QJsonValue value = root.value(ScratchKey);
        if (value.isUndefined())
            return {};
        const int line = lineOf({}, ScratchKey);
        QString text = value.toString();
        if (const auto number = wholeNumber(value))
            text = QString::number(*number);
        else if (!value.isString())
            return refused(
                line,
                QStringLiteral("scratch is %1, not a block: \"SECTOR:BLOCK\" or a block number").arg(jsonText(value)));
        const Result<int> block = ParseBlockAddress(text);
        if (!block.ok())
            return refused(line, QStringLiteral("scratch: %1").arg(block.message()));
        if (block.value() == 0)
            return refused(line,
                           QStringLiteral("scratch is block 0, which holds the card's UID and is never written; "
                                          "name a data block, e.g. \"1:0\""));
        if (IsTrailer(block.value())) {
            const int sector = SectorOfBlock(block.value());
            return refused(line,
                           QStringLiteral("scratch is block %1 (%2:%3), sector %2's trailer, which holds its keys; "
                                          "name a data block, e.g. \"1:0\"")
                               .arg(block.value())
                               .arg(sector)
                               .arg(BlockInSector(block.value())));
        }
        limits.scratchBlock = block.value();
        return {};
    }

    const QByteArray &contents_;
    const QString &fileName_;
};

} // namespace

Result<Limits> ParseLimits(const QByteArray &contents, const QString &fileName)
{
    return LimitsParser(contents, fileName).parse();
}

Result<Limits> LoadLimits(const QString &path)
{
    const Result<QByteArray> contents = ReadBounded(path, MaxLimitsFileSize, QStringLiteral("a limits file may hold"));
    if (!contents.ok())
        return contents.failure();
    return ParseLimits(contents.value(), path);
}

} // namespace kavrel::selftest
