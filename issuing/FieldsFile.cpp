#include "issuing/FieldsFile.h"

#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"
#include "card/HexText.h"
#include "card/JsonKeyLine.h"
#include "card/JsonRepeatedKey.h"
#include "card/LoadError.h"
#include "files/BoundedRead.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>
#include <limits>

using kavrel::card::BlockAddressName;
using kavrel::card::BlockSize;
using kavrel::card::FindRepeatedJsonKey;
using kavrel::card::IsHexDigits;
using kavrel::card::IsTrailer;
using kavrel::card::LineAtOffset;
using kavrel::card::LoadFailure;
using kavrel::card::ParseBlockAddress;
using kavrel::card::ParseSectorNumber;
using kavrel::files::ReadBounded;
using kavrel::result::Failure;
using kavrel::result::Result;

namespace kavrel::issuing {

namespace {

constexpr qint64 LongestFieldsFile = 1024 * 1024;
constexpr int LongestUint = 8;
constexpr int LongestSystem = 16;

// A JSON value as a file writes it, for naming it in a message.
QString jsonText(const QJsonValue &value)
{
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Doubles hold whole numbers exactly up to 2^53.
    if (number != std::floor(number) || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    return qint64(number);
}

class FieldsParser {
public:
    FieldsParser(const QByteArray &contents, const QString &fileName)
        : contents_(contents)
        , fileName_(fileName)
    {}

    Result<IssueFields> parse()
    {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(contents_, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return LoadFailure(fileName_, LineAtOffset(contents_, parseError.offset),
                               QStringLiteral("not valid JSON: %1").arg(parseError.errorString()));
        if (!document.isObject())
            return refused({}, QStringLiteral("the fields file is a JSON object with \"fields\" and \"diversify\""));
        if (const auto repeated = FindRepeatedJsonKey(contents_))
            return LoadFailure(
                fileName_, repeated->line,
                QStringLiteral("\"%1\" appears twice (first on line %2)").arg(repeated->key).arg(repeated->firstLine));
        const QJsonObject root = document.object();
        if (const auto unknown = unknownKey(root, {}, {"fields", "diversify"}))
            return *unknown;
        IssueFields fields;
        const QJsonValue list = root.value(QStringLiteral("fields"));
        if (!list.isUndefined() && !list.isArray())
            return refused(QStringLiteral("fields"), QStringLiteral("%1 is not a list of fields").arg(jsonText(list)));
        const QJsonArray array = list.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString key = QStringLiteral("fields[%1]").arg(i);
            if (!array.at(i).isObject())
                return refused(key, QStringLiteral("%1 is not a field object").arg(jsonText(array.at(i))));
            const QJsonObject field = array.at(i).toObject();
            const std::optional<Failure> failure = field.contains(QStringLiteral("value"))
                ? readValueField(field, key, fields)
                : readByteField(field, key, fields);
            if (failure)
                return *failure;
        }
        const QJsonValue diversify = root.value(QStringLiteral("diversify"));
        if (!diversify.isUndefined()) {
            KeyDiversifying keys;
            if (const auto failure = readDiversify(diversify, keys))
                return *failure;
            fields.diversify = keys;
        }
        if (fields.bytes.isEmpty() && fields.values.isEmpty() && !fields.diversify)
            return refused({},
                           QStringLiteral("names no field and no diversified keys: every card would get the "
                                          "template alone; use batch restore for that"));
        return fields;
    }

private:
    Failure refused(const QString &key, const QString &why) const
    {
        return LoadFailure(fileName_, 0, key.isEmpty() ? why : QStringLiteral("%1: %2").arg(key, why));
    }

    std::optional<Failure> unknownKey(const QJsonObject &object, const QString &where, const QStringList &known) const
    {
        for (const QString &key : object.keys())
            if (!known.contains(key))
                return refused(where.isEmpty() ? key : where + '.' + key,
                               QStringLiteral("unknown key; %1 takes %2")
                                   .arg(where.isEmpty() ? QStringLiteral("the fields file") : where,
                                        known.join(QStringLiteral(", "))));
        return std::nullopt;
    }

    std::optional<Failure> number(const QJsonObject &object, const QString &where, const QString &name, qint64 low,
                                  qint64 high, qint64 &into) const
    {
        const QJsonValue value = object.value(name);
        const auto whole = wholeNumber(value);
        if (!whole || *whole < low || *whole > high)
            return refused(
                where + '.' + name,
                QStringLiteral("%1 is not a whole number from %2 to %3").arg(jsonText(value)).arg(low).arg(high));
        into = *whole;
        return std::nullopt;
    }

    // A data block other than block 0, by number or SECTOR:BLOCK.
    std::optional<Failure> dataBlock(const QJsonValue &value, const QString &key, int &into) const
    {
        const auto whole = wholeNumber(value);
        if (!value.isString() && !whole)
            return refused(key,
                           QStringLiteral("%1 is not a block (\"SECTOR:BLOCK\" or a number)").arg(jsonText(value)));
        const Result<int> block = ParseBlockAddress(whole ? QString::number(*whole) : value.toString());
        if (!block.ok())
            return refused(key, block.message());
        if (block.value() == 0 || IsTrailer(block.value()))
            return refused(key,
                           QStringLiteral("%1 is %2; fields go into data blocks, the trailers take the "
                                          "template's bytes and the diversified keys")
                               .arg(BlockAddressName(block.value()),
                                    block.value() == 0 ? QStringLiteral("block 0, which holds the UID")
                                                       : QStringLiteral("a sector's trailer")));
        into = block.value();
        return std::nullopt;
    }

    std::optional<Failure> source(const QJsonObject &field, const QString &where, bool uidAllowed, FieldSource &into,
                                  std::uint64_t &first) const
    {
        const QJsonValue from = field.value(QStringLiteral("from"));
        if (!from.isString() || from.toString().isEmpty())
            return refused(where + QStringLiteral(".from"),
                           QStringLiteral("%1 is not a source: a column of the cards' table, \"sequence\" or "
                                          "\"uid\"")
                               .arg(jsonText(from)));
        const QString text = from.toString();
        into = {text == QLatin1String("sequence")  ? FieldSource::Kind::Sequence
                    : text == QLatin1String("uid") ? FieldSource::Kind::Uid
                                                   : FieldSource::Kind::Column,
                text};
        if (into.kind != FieldSource::Kind::Column)
            into.column.clear();
        if (into.kind == FieldSource::Kind::Uid && !uidAllowed)
            return refused(where + QStringLiteral(".from"), QStringLiteral("the UID goes into a hex field only"));
        if (field.contains(QStringLiteral("first"))) {
            if (into.kind != FieldSource::Kind::Sequence)
                return refused(where + QStringLiteral(".first"), QStringLiteral("only a sequence has a first number"));
            qint64 number = 0;
            if (const auto failure
                = this->number(field, where, QStringLiteral("first"), 0, std::numeric_limits<qint32>::max(), number))
                return failure;
            first = std::uint64_t(number);
        }
        return std::nullopt;
    }

    std::optional<Failure> readByteField(const QJsonObject &field, const QString &key, IssueFields &fields)
    {
        if (const auto unknown = unknownKey(field, key, {"block", "offset", "length", "encoding", "from", "first"}))
            return unknown;
        ByteField byte;
        if (const auto failure
            = dataBlock(field.value(QStringLiteral("block")), key + QStringLiteral(".block"), byte.block))
            return failure;
        qint64 offset = 0;
        qint64 length = 0;
        if (field.contains(QStringLiteral("offset")))
            if (const auto failure = number(field, key, QStringLiteral("offset"), 0, BlockSize - 1, offset))
                return failure;
        if (const auto failure = number(field, key, QStringLiteral("length"), 1, BlockSize - offset, length))
            return failure;
        byte.offset = int(offset);
        byte.length = int(length);
        const QString encoding = field.value(QStringLiteral("encoding")).toString();
        if (encoding == QLatin1String("ascii"))
            byte.encoding = ByteField::Encoding::Ascii;
        else if (encoding == QLatin1String("uint"))
            byte.encoding = ByteField::Encoding::Uint;
        else if (encoding == QLatin1String("hex"))
            byte.encoding = ByteField::Encoding::Hex;
        else
            return refused(key + QStringLiteral(".encoding"),
                           QStringLiteral("%1 is not an encoding: \"ascii\", \"uint\" or \"hex\"")
                               .arg(jsonText(field.value(QStringLiteral("encoding")))));
        if (byte.encoding == ByteField::Encoding::Uint && byte.length > LongestUint)
            return refused(
                key + QStringLiteral(".length"),
                QStringLiteral("a uint field holds 1 to %1 bytes, not %2").arg(LongestUint).arg(byte.length));
        if (const auto failure = source(field, key, byte.encoding == ByteField::Encoding::Hex, byte.from, byte.first))
            return failure;
        if (byte.from.kind == FieldSource::Kind::Uid && byte.length != 4 && byte.length != 7)
            return refused(key + QStringLiteral(".length"),
                           QStringLiteral("a UID is 4 or 7 bytes, not %1").arg(byte.length));
        if (byte.from.kind == FieldSource::Kind::Sequence && byte.encoding != ByteField::Encoding::Uint)
            return refused(key + QStringLiteral(".encoding"), QStringLiteral("a sequence number is a uint field"));
        for (int position = byte.offset; position < byte.offset + byte.length; ++position)
            if (const auto taken = claimByte(byte.block, position, key))
                return taken;
        fields.bytes.append(byte);
        return std::nullopt;
    }

    std::optional<Failure> readValueField(const QJsonObject &field, const QString &key, IssueFields &fields)
    {
        if (const auto unknown = unknownKey(field, key, {"value", "from", "addr", "first"}))
            return unknown;
        ValueField value;
        if (const auto failure
            = dataBlock(field.value(QStringLiteral("value")), key + QStringLiteral(".value"), value.block))
            return failure;
        if (field.contains(QStringLiteral("addr"))) {
            qint64 address = 0;
            if (const auto failure = number(field, key, QStringLiteral("addr"), 0, 255, address))
                return failure;
            value.address = std::uint8_t(address);
        }
        if (const auto failure = source(field, key, false, value.from, value.first))
            return failure;
        for (int position = 0; position < BlockSize; ++position)
            if (const auto taken = claimByte(value.block, position, key))
                return taken;
        fields.values.append(value);
        return std::nullopt;
    }

    // Each byte of a block belongs to one field at most.
    std::optional<Failure> claimByte(int block, int position, const QString &key)
    {
        const int byte = block * BlockSize + position;
        if (const auto owner = owners_.constFind(byte); owner != owners_.cend())
            return refused(
                key,
                QStringLiteral("byte %1 of %2 is %3's already").arg(position).arg(BlockAddressName(block), *owner));
        owners_.insert(byte, key);
        return std::nullopt;
    }

    std::optional<Failure> readDiversify(const QJsonValue &value, KeyDiversifying &keys) const
    {
        const QString where = QStringLiteral("diversify");
        if (!value.isObject())
            return refused(
                where, QStringLiteral("%1 is not an object with masterKeyFile, sectors and keys").arg(jsonText(value)));
        const QJsonObject object = value.toObject();
        if (const auto unknown = unknownKey(object, where, {"masterKeyFile", "sectors", "keys", "system"}))
            return unknown;
        keys.masterKeyFile = object.value(QStringLiteral("masterKeyFile")).toString();
        if (keys.masterKeyFile.isEmpty())
            return refused(where + QStringLiteral(".masterKeyFile"),
                           QStringLiteral("names no file; the master key is read from a file only its owner may "
                                          "read"));
        const QJsonValue sectors = object.value(QStringLiteral("sectors"));
        const auto single = wholeNumber(sectors);
        const QString sectorText = single ? QString::number(*single) : sectors.toString();
        if (const auto failure = sectorList(sectorText, where + QStringLiteral(".sectors"), keys.sectors))
            return failure;
        const QString which = object.value(QStringLiteral("keys")).toString().toUpper().remove(QLatin1Char(','));
        keys.keyA = which.contains(QLatin1Char('A'));
        keys.keyB = which.contains(QLatin1Char('B'));
        if (which.isEmpty() || !QStringLiteral("AB").contains(which))
            return refused(
                where + QStringLiteral(".keys"),
                QStringLiteral("%1 is not \"A\", \"B\" or \"AB\"").arg(jsonText(object.value(QStringLiteral("keys")))));
        const QByteArray system = object.value(QStringLiteral("system")).toString().toLatin1();
        if (!object.value(QStringLiteral("system")).isUndefined()
            && (!object.value(QStringLiteral("system")).isString() || system.size() % 2 != 0
                || system.size() > 2 * LongestSystem || !IsHexDigits(system, int(system.size()))))
            return refused(where + QStringLiteral(".system"),
                           QStringLiteral("%1 is not 0 to %2 bytes as hexadecimal digits")
                               .arg(jsonText(object.value(QStringLiteral("system"))))
                               .arg(LongestSystem));
        keys.system = QByteArray::fromHex(system);
        return std::nullopt;
    }

    // "1-2", "1, 3-5" or "7".
    std::optional<Failure> sectorList(const QString &text, const QString &key, QList<int> &into) const
    {
        const auto bad = [&](const QString &why) {
            return refused(key, QStringLiteral("\"%1\" %2; name sectors as \"1-2\" or \"1, 3-5\"").arg(text, why));
        };
        if (text.trimmed().isEmpty())
            return bad(QStringLiteral("names no sector"));
        for (const QString &part : text.split(QLatin1Char(','))) {
            const QStringList ends = part.trimmed().split(QLatin1Char('-'));
            if (ends.size() > 2)
                return bad(QStringLiteral("is not a list of sectors"));
            const Result<int> low = ParseSectorNumber(ends.first().trimmed());
            const Result<int> high = ParseSectorNumber(ends.last().trimmed());
            if (!low.ok() || !high.ok())
                return bad(low.ok() ? high.message() : low.message());
            if (high.value() < low.value())
                return bad(QStringLiteral("runs backwards"));
            for (int sector = low.value(); sector <= high.value(); ++sector)
                if (!into.contains(sector))
                    into.append(sector);
        }
        std::sort(into.begin(), into.end());
        return std::nullopt;
    }

    const QByteArray &contents_;
    const QString &fileName_;
    QHash<int, QString> owners_;
};

} // namespace

Result<IssueFields> ParseFieldsFile(const QByteArray &contents, const QString &fileName)
{
    return FieldsParser(contents, fileName).parse();
}

Result<QByteArray> ReadFieldsFile(const QString &path)
{
    return ReadBounded(path, LongestFieldsFile, QStringLiteral("any fields file"));
}

Result<IssueFields> LoadFieldsFile(const QString &path)
{
    const Result<QByteArray> contents = ReadFieldsFile(path);
    if (!contents.ok())
        return contents.failure();
    return ParseFieldsFile(contents.value(), path);
}

QString MasterKeyFilePath(const KeyDiversifying &keys, const QString &fieldsPath)
{
    return QDir::cleanPath(QFileInfo(fieldsPath).dir().filePath(keys.masterKeyFile));
}

} // namespace kavrel::issuing
