#include "card/JsonDump.h"

#include "card/AccessConditions.h"
#include "card/BlockText.h"
#include "card/JsonKeyLine.h"
#include "card/JsonRepeatedKey.h"
#include "result/PrintableText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>

#include <optional>
#include <utility>

using kavrel::result::PrintableText;

namespace kavrel::card {

namespace {

const QString UnknownBytesKey = QStringLiteral("KavrelUnknownBytes");
const QSet<QString> ReadableFileTypes{QStringLiteral("mfcard"), QStringLiteral("mfc v2"), QStringLiteral("mfc v3")};
// A 1K card's 16 sectors of 4 blocks.
constexpr int SmallCardBlocks = 64;

DumpLoad refused(const QString &file, int line, const QString &reason)
{
    return LoadFailure(file, line, reason);
}

QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QJsonObject cardObject(const CardImage &image)
{
    const QByteArray block0 = image.block(0);
    return {{QStringLiteral("UID"), hexOf(block0.left(CardImage::UidSize))},
            {QStringLiteral("ATQA"), hexOf(block0.mid(6, 2))},
            {QStringLiteral("SAK"), hexOf(block0.mid(5, 1))}};
}

QJsonObject accessText(const CardImage &image, int sector)
{
    const QByteArray trailer = image.block(TrailerBlock(sector));
    QJsonObject text{{QStringLiteral("UserData"), hexOf(trailer.mid(CardImage::GeneralPurposeOffset, 1))}};
    const auto accessBytes = image.accessBytes(sector);
    const bool consistent = accessBytes && TrailerAccessBytesConsistent(trailer);
    const AccessConditionSet conditions = consistent ? DecodeAccessBytes(*accessBytes) : AccessConditionSet{};
    for (int b = 0; b < BlocksInSector(sector); ++b) {
        const int group = AccessGroup(b, BlocksInSector(sector));
        QString line;
        if (!accessBytes)
            line = QStringLiteral("access bits not read");
        else if (!consistent)
            line = QStringLiteral("access bits inconsistent: the sector is blocked");
        else
            line = group == TrailerGroup ? TrailerRightsText(conditions[group]) : DataRightsText(conditions[group]);
        text.insert(QStringLiteral("block%1").arg(BlockAddress(sector, b)), line);
    }
    return text;
}

QJsonObject sectorKeys(const CardImage &image)
{
    QJsonObject keys;
    for (int sector = 0; sector < SectorCount; ++sector) {
        const QByteArray trailer = image.block(TrailerBlock(sector));
        keys.insert(QString::number(sector),
                    QJsonObject{{QStringLiteral("KeyA"), hexOf(trailer.left(CardImage::KeySize))},
                                {QStringLiteral("KeyB"), hexOf(trailer.mid(CardImage::KeyBOffset))},
                                {QStringLiteral("AccessConditions"), hexOf(trailer.mid(CardImage::AccessOffset, 4))},
                                {QStringLiteral("AccessConditionsText"), accessText(image, sector)}});
    }
    return keys;
}

QJsonObject unknownBytes(const CardImage &image)
{
    QJsonObject unknown;
    for (int block = 0; block < BlockCount; ++block) {
        const QList<int> positions = image.unknownPositions(block);
        if (positions.isEmpty())
            continue;
        QJsonArray list;
        for (int position : positions)
            list.append(position);
        unknown.insert(QString::number(block), list);
    }
    return unknown;
}

QString repeatedKeyText(const RepeatedJsonKey &repeated)
{
    if (repeated.parentKey == QLatin1String("blocks"))
        return QStringLiteral("block %1 appears twice (first on line %2)").arg(repeated.key).arg(repeated.firstLine);
    if (repeated.parentKey == UnknownBytesKey)
        return QStringLiteral("the unknown bytes of block %1 are listed twice (first on line %2)")
            .arg(repeated.key)
            .arg(repeated.firstLine);
    const QString where = repeated.parentKey.isEmpty()
        ? QString()
        : QStringLiteral(" in \"%1\"").arg(PrintableText(repeated.parentKey));
    return QStringLiteral("\"%1\" appears twice%2 (first on line %3)")
        .arg(PrintableText(repeated.key), where)
        .arg(repeated.firstLine);
}

// Block numbers as JSON keys: "0" to "255", no sign, no leading zeros.
std::optional<int> blockNumber(const QString &key, int blockCount)
{
    bool ok = false;
    const int number = key.toInt(&ok);
    if (!ok || number < 0 || number >= blockCount || QString::number(number) != key)
        return std::nullopt;
    return number;
}

} // namespace

DumpLoad ParseJsonDump(const QByteArray &contents, const QString &fileName)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(contents, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refused(fileName, LineAtOffset(contents, parseError.offset),
                       QStringLiteral("not valid JSON: %1").arg(parseError.errorString()));
    if (!document.isObject())
        return refused(fileName, 1, QStringLiteral("a dump is a JSON object"));
    // Qt keeps one of two values silently; which one the file meant is unknown.
    if (const auto repeated = FindRepeatedJsonKey(contents))
        return refused(fileName, repeated->line, repeatedKeyText(*repeated));
    const QJsonObject root = document.object();
    const QString fileType = root.value(QStringLiteral("FileType")).toString();
    if (!ReadableFileTypes.contains(fileType))
        return refused(fileName, JsonKeyLine(contents, {}, QStringLiteral("FileType")),
                       QStringLiteral("\"FileType\" is \"%1\", not one of \"mfcard\", \"mfc v2\", \"mfc v3\"")
                           .arg(PrintableText(fileType)));
    const QJsonValue blocksValue = root.value(QStringLiteral("blocks"));
    if (!blocksValue.isObject())
        return refused(fileName, JsonKeyLine(contents, {}, QStringLiteral("blocks")),
                       QStringLiteral("no \"blocks\" object"));
    const QJsonObject blocks = blocksValue.toObject();
    // A key that is no block number is named before the count is judged: a
    // "-1" among 256 good ones is the fault, not the 257.
    const int blockCount = int(blocks.size());
    const int largest = blockCount == SmallCardBlocks ? SmallCardBlocks : BlockCount;
    QList<std::pair<int, QJsonObject::const_iterator>> numbered;
    for (auto it = blocks.constBegin(); it != blocks.constEnd(); ++it) {
        const std::optional<int> block = blockNumber(it.key(), largest);
        if (!block)
            return refused(fileName, JsonKeyLine(contents, "blocks", it.key()),
                           QStringLiteral("block \"%1\" is not a block number 0-%2")
                               .arg(PrintableText(it.key()))
                               .arg(largest - 1));
        numbered.append({*block, it});
    }
    if (blockCount != BlockCount && blockCount != SmallCardBlocks)
        return refused(fileName, JsonKeyLine(contents, {}, QStringLiteral("blocks")),
                       QStringLiteral("%1 blocks; a dump has 256 (or 64 for sectors 0-15)").arg(blockCount));

    CardImage image;
    for (const auto &[block, it] : numbered) {
        const int line = JsonKeyLine(contents, "blocks", it.key());
        if (!it.value().isString())
            return refused(fileName, line, QStringLiteral("block %1 is not a text of hexadecimal digits").arg(block));
        const ParsedBlock parsed = ParseBlockText(it.value().toString().toLatin1(), false);
        if (!parsed.problem.isEmpty())
            return refused(fileName, line, QStringLiteral("block %1: %2").arg(block).arg(parsed.problem));
        image.setBlock(block, parsed.bytes);
    }

    const QJsonValue unknownValue = root.value(UnknownBytesKey);
    if (unknownValue.isUndefined())
        return image;
    if (!unknownValue.isObject())
        return refused(fileName, JsonKeyLine(contents, {}, UnknownBytesKey),
                       QStringLiteral("\"%1\" is not an object").arg(UnknownBytesKey));
    const QJsonObject unknown = unknownValue.toObject();
    for (auto it = unknown.begin(); it != unknown.end(); ++it) {
        const int line = JsonKeyLine(contents, UnknownBytesKey.toUtf8(), it.key());
        const auto block = blockNumber(it.key(), BlockCount);
        if (!block || !it.value().isArray())
            return refused(
                fileName, line,
                QStringLiteral("\"%1\" lists a block number 0-255 and its byte positions 0-15").arg(UnknownBytesKey));
        for (const QJsonValue &position : it.value().toArray()) {
            const double p = position.toDouble(-1);
            if (!position.isDouble() || p != int(p) || p < 0 || p >= BlockSize)
                return refused(fileName, line, QStringLiteral("block %1: unknown byte positions are 0-15").arg(*block));
            image.forget(*block, int(p), 1);
        }
    }
    return image;
}

QByteArray FormatJsonDump(const CardImage &image)
{
    QJsonObject blocks;
    for (int block = 0; block < BlockCount; ++block)
        blocks.insert(QString::number(block), QString::fromLatin1(BlockText(image, block, false)));
    QJsonObject root{{QStringLiteral("Created"), QStringLiteral("kavrel-m1")},
                     {QStringLiteral("FileType"), QStringLiteral("mfc v2")},
                     {QStringLiteral("Card"), cardObject(image)},
                     {QStringLiteral("blocks"), blocks},
                     {QStringLiteral("SectorKeys"), sectorKeys(image)}};
    if (!image.complete())
        root.insert(UnknownBytesKey, unknownBytes(image));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<QString> JsonCardUidDisagreement(const QByteArray &contents, const CardImage &image)
{
    const QJsonValue card = QJsonDocument::fromJson(contents).object().value(QStringLiteral("Card"));
    const QString named = card.toObject().value(QStringLiteral("UID")).toString().toUpper();
    const qsizetype length = named.size() / 2;
    if (named.isEmpty() || named.size() % 2 != 0 || length > BlockSize)
        return std::nullopt;
    for (int position = 0; position < length; ++position)
        if (!image.known(0, position))
            return std::nullopt;
    // A 4-byte UID has its check byte after it, a 7-byte one none: block 0
    // holds the named UID when its first bytes, as many as the UID has, are it.
    const QByteArray block0 = image.block(0);
    if (named == hexOf(block0.left(length)))
        return std::nullopt;
    // Else block 0 holds a 4-byte UID where its check byte follows one.
    const bool fourBytes = image.known(0, CardImage::UidSize) && UidCheckByteMatches(block0);
    const QString inBlock0 = hexOf(block0.left(fourBytes ? CardImage::UidSize : length));
    return QStringLiteral("\"Card\" names UID %1, but block 0 holds UID %2; the tool takes block 0's (%2)")
        .arg(PrintableText(named), inBlock0);
}

} // namespace kavrel::card
