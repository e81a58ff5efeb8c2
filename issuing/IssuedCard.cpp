#include "issuing/IssuedCard.h"

#include "card/BlockAddressText.h"
#include "card/CardGeometry.h"
#include "card/HexText.h"
#include "card/NumberRanges.h"
#include "card/ValueBlock.h"

#include <QMap>
#include <QSet>

#include <limits>

using kavrel::card::BlockAddressName;
using kavrel::card::CardImage;
using kavrel::card::EncodeValueBlock;
using kavrel::card::IsHexDigits;
using kavrel::card::NamedRanges;
using kavrel::card::TrailerBlock;
using kavrel::card::ValueBlock;
using kavrel::result::Check;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::issuing {

namespace {

QByteArray bigEndian(std::uint64_t number, int length)
{
    QByteArray bytes(length, '\0');
    for (int i = length - 1; i >= 0; --i, number >>= 8)
        bytes[i] = char(number & 0xFF);
    return bytes;
}

bool fitsIn(std::uint64_t number, int length)
{
    return length >= 8 || number < (std::uint64_t(1) << (8 * length));
}

class RowEncoder {
public:
    RowEncoder(int number, const QHash<QString, QString> &columns, const QString &where)
        : number_(number)
        , columns_(columns)
        , where_(where)
    {}

    Result<std::optional<QByteArray>> bytes(const ByteField &field) const
    {
        if (field.from.kind == FieldSource::Kind::Uid)
            return std::optional<QByteArray>();
        if (field.from.kind == FieldSource::Kind::Sequence) {
            const std::uint64_t sequence = field.first + std::uint64_t(number_);
            if (!fitsIn(sequence, field.length))
                return refused(QStringLiteral("sequence"), QString::number(sequence),
                               QStringLiteral("does not fit %1 bytes").arg(field.length));
            return std::optional(bigEndian(sequence, field.length));
        }
        const QString text = columns_.value(field.from.column);
        switch (field.encoding) {
        case ByteField::Encoding::Ascii: {
            for (const QChar c : text)
                if (c.unicode() < 0x20 || c.unicode() > 0x7E)
                    return refused(field.from.column, text,
                                   QStringLiteral("holds %1, which is not printable ASCII").arg(characterName(c)));
            if (text.size() > field.length)
                return refused(
                    field.from.column, text,
                    QStringLiteral("has %1 characters; the field holds %2").arg(text.size()).arg(field.length));
            return std::optional(text.toLatin1() + QByteArray(field.length - text.size(), '\0'));
        }
        case ByteField::Encoding::Uint: {
            bool ok = false;
            const std::uint64_t number = text.trimmed().toULongLong(&ok, 10);
            if (!ok || text.trimmed().startsWith(QLatin1Char('+')))
                return refused(field.from.column, text, QStringLiteral("is not a whole number"));
            if (!fitsIn(number, field.length))
                return refused(field.from.column, text, QStringLiteral("does not fit %1 bytes").arg(field.length));
            return std::optional(bigEndian(number, field.length));
        }
        case ByteField::Encoding::Hex: {
            const QByteArray digits = text.trimmed().toLatin1();
            if (!IsHexDigits(digits, 2 * field.length))
                return refused(field.from.column, text,
                               QStringLiteral("is not %1 hexadecimal digits").arg(2 * field.length));
            return std::optional(QByteArray::fromHex(digits));
        }
        }
        return std::optional<QByteArray>();
    }

    Result<std::int32_t> value(const ValueField &field) const
    {
        if (field.from.kind == FieldSource::Kind::Sequence) {
            const std::uint64_t sequence = field.first + std::uint64_t(number_);
            if (sequence > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
                return refused(QStringLiteral("sequence"), QString::number(sequence),
                               QStringLiteral("does not fit a value block"));
            return std::int32_t(sequence);
        }
        const QString text = columns_.value(field.from.column);
        bool ok = false;
        const int number = text.trimmed().toInt(&ok, 10);
        if (!ok)
            return refused(field.from.column, text,
                           QStringLiteral("is not a whole number from %1 to %2")
                               .arg(std::numeric_limits<std::int32_t>::min())
                               .arg(std::numeric_limits<std::int32_t>::max()));
        return std::int32_t(number);
    }

private:
    static QString characterName(QChar c)
    {
        return c.unicode() < 0x20 || c.unicode() == 0x7F ? QStringLiteral("a control character")
                                                         : QStringLiteral("'%1'").arg(c);
    }

    result::Failure refused(const QString &column, const QString &text, const QString &why) const
    {
        // Control characters stay out of the message; the rest names the value.
        QString shown;
        for (const QChar c : text)
            shown += c.unicode() < 0x20 || c.unicode() == 0x7F ? QChar(0xFFFD) : c;
        return Refused(QStringLiteral("%1: column %2: \"%3\" %4").arg(where_, column, shown, why));
    }

    int number_;
    const QHash<QString, QString> &columns_;
    const QString &where_;
};

} // namespace

Result<EncodedRow> EncodeRow(const IssueFields &fields, int number, const QHash<QString, QString> &columns,
                             const QString &where)
{
    const RowEncoder encoder(number, columns, where);
    EncodedRow row;
    row.number = number;
    for (const ByteField &field : fields.bytes) {
        const Result<std::optional<QByteArray>> bytes = encoder.bytes(field);
        if (!bytes.ok())
            return bytes.failure();
        row.bytes.append(bytes.value());
    }
    for (const ValueField &field : fields.values) {
        const Result<std::int32_t> value = encoder.value(field);
        if (!value.ok())
            return value.failure();
        row.values.append(value.value());
    }
    return row;
}

Check CheckTemplateTakesFields(const CardImage &templateImage, const IssueFields &fields, const QString &templateName)
{
    // Per block, the positions the card gets from its fields.
    QMap<int, QSet<int>> written;
    for (const ByteField &field : fields.bytes)
        for (int position = field.offset; position < field.offset + field.length; ++position)
            written[field.block].insert(position);
    if (fields.diversify)
        for (const int sector : fields.diversify->sectors)
            for (int position = 0; position < CardImage::KeySize; ++position) {
                if (fields.diversify->keyA)
                    written[TrailerBlock(sector)].insert(position);
                if (fields.diversify->keyB)
                    written[TrailerBlock(sector)].insert(CardImage::KeyBOffset + position);
            }
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        QList<int> missing;
        for (const int position : templateImage.unknownPositions(it.key()))
            if (!it.value().contains(position))
                missing.append(position);
        if (!missing.isEmpty())
            return Refused(QStringLiteral("%1: %2 of %3 %4 unknown in the template, and no field fills them; a card "
                                          "would get them from nowhere: use a template that holds them")
                               .arg(templateName, NamedRanges(QStringLiteral("byte"), QStringLiteral("bytes"), missing),
                                    BlockAddressName(it.key()),
                                    missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are")));
    }
    return {};
}

Result<CardImage> IssuedImage(const CardImage &templateImage, const IssueFields &fields, const EncodedRow &row,
                              const QByteArray &uid, const std::optional<MasterKey> &master)
{
    CardImage image = templateImage;
    for (qsizetype i = 0; i < fields.bytes.size(); ++i) {
        const ByteField &field = fields.bytes.at(i);
        const QByteArray bytes = row.bytes.value(i).value_or(uid);
        if (bytes.size() != field.length)
            return Refused(QStringLiteral("the card's UID has %1 bytes; the field at %2 holds %3")
                               .arg(uid.size())
                               .arg(BlockAddressName(field.block))
                               .arg(field.length));
        image.setBytes(field.block, field.offset, bytes);
    }
    for (qsizetype i = 0; i < fields.values.size(); ++i)
        image.setBlock(fields.values.at(i).block,
                       EncodeValueBlock(ValueBlock{row.values.at(i), fields.values.at(i).address}).bytes());
    if (fields.diversify && master) {
        const KeyDiversifying &keys = *fields.diversify;
        for (const int sector : keys.sectors) {
            if (keys.keyA)
                image.setBytes(TrailerBlock(sector), 0,
                               DiversifiedKey(*master, uid, sector, KeyType::A, keys.system).bytes());
            if (keys.keyB)
                image.setBytes(TrailerBlock(sector), CardImage::KeyBOffset,
                               DiversifiedKey(*master, uid, sector, KeyType::B, keys.system).bytes());
        }
    }
    return image;
}

} // namespace kavrel::issuing
