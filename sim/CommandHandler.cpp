#include "sim/CommandHandler.h"

#include "card/AccessConditions.h"
#include "card/CardGeometry.h"
#include "card/HexText.h"

#include <optional>

using kavrel::card::AccessByteCount;
using kavrel::card::BlockDigits;
using kavrel::card::BlocksInSector;
using kavrel::card::CardImage;
using kavrel::card::IsHexDigits;
using kavrel::card::KeyDigits;
using kavrel::card::KeySize;
using kavrel::card::MaxRunSectors;
using kavrel::card::SectorCount;
using kavrel::card::SectorOfBlock;
using kavrel::card::SmallSectorCount;

namespace kavrel::sim {

namespace {

char letterOf(const QByteArray &body)
{
    // The letter goes back at position 2, where a control byte would upset
    // the frame.
    const char letter = body.isEmpty() ? '?' : body[0];
    return letter >= 0x20 && letter <= 0x7E ? letter : '?';
}

Handled refused(char letter, const char *status)
{
    return {{letter, status, {}}, {}};
}

Handled done(char letter, const QByteArray &bytes)
{
    return {{letter, ReaderStatus::Ok, bytes.toHex().toUpper()}, {}};
}

const char *statusOf(Card::Outcome outcome)
{
    switch (outcome) {
    case Card::Outcome::Done:
        return ReaderStatus::Ok;
    case Card::Outcome::WrongKey:
        return ReaderStatus::WrongKey;
    case Card::Outcome::Denied:
        return ReaderStatus::AccessDenied;
    case Card::Outcome::Locked:
        return ReaderStatus::SectorLocked;
    }
    return ReaderStatus::AccessDenied;
}

// A card command is its letter, "60", the key and then fieldDigits more
// hexadecimal digits. The key and the fields as bytes; none when the length
// or any field is wrong.
std::optional<QByteArray> cardFields(const QByteArray &body, int fieldDigits)
{
    const int digits = KeyDigits + fieldDigits;
    if (body.size() != 3 + digits || body.mid(1, 2) != "60" || !IsHexDigits(body.mid(3), digits))
        return std::nullopt;
    return QByteArray::fromHex(body.mid(3));
}

int byteAt(const QByteArray &fields, int offset)
{
    return static_cast<unsigned char>(fields[offset]);
}

Handled readBlock(const QByteArray &body, Card *card)
{
    const auto fields = cardFields(body, 2);
    if (!fields)
        return refused('H', ReaderStatus::Malformed);
    if (!card)
        return refused('H', ReaderStatus::NoCard);
    const Card::Read read = card->readBlock(fields->left(KeySize), byteAt(*fields, KeySize));
    if (read.outcome != Card::Outcome::Done)
        return refused('H', statusOf(read.outcome));
    return done('H', read.bytes);
}

// The key, the block number and the 16 bytes to write.
std::optional<QByteArray> writeFields(const QByteArray &body)
{
    return body.startsWith('I') ? cardFields(body, 2 + BlockDigits) : std::nullopt;
}

Handled writeBlock(const QByteArray &body, Card *card)
{
    const auto fields = writeFields(body);
    if (!fields)
        return refused('I', ReaderStatus::Malformed);
    if (!card)
        return refused('I', ReaderStatus::NoCard);
    const int block = byteAt(*fields, KeySize);
    const QByteArray data = fields->mid(KeySize + 1);
    const Card::Write write = card->writeBlock(fields->left(KeySize), block, data);
    if (write.outcome != Card::Outcome::Done)
        return refused('I', statusOf(write.outcome));
    Handled handled = done('I', write.written);
    const QByteArray accessBytes = data.mid(CardImage::AccessOffset, AccessByteCount);
    if (write.lockedSector)
        handled.warning = QStringLiteral("sector %1: trailer written with inconsistent access bytes %2; "
                                         "the sector now refuses every access")
                              .arg(SectorOfBlock(block))
                              .arg(QString::fromLatin1(accessBytes.toHex(' ').toUpper()));
    return handled;
}

Handled readSector(const QByteArray &body, Card *card)
{
    const auto fields = cardFields(body, 2);
    if (!fields || byteAt(*fields, KeySize) >= SectorCount)
        return refused('N', ReaderStatus::Malformed);
    if (!card)
        return refused('N', ReaderStatus::NoCard);
    const int sector = byteAt(*fields, KeySize);
    const Card::Read read = card->readDataBlocks(fields->left(KeySize), sector, BlocksInSector(sector) - 1);
    if (read.outcome != Card::Outcome::Done)
        return refused('N', statusOf(read.outcome));
    return done('N', read.bytes);
}

Handled readSectorRun(const QByteArray &body, Card *card)
{
    const auto fields = cardFields(body, 4);
    const int first = fields ? byteAt(*fields, KeySize) : 0;
    const int count = fields ? byteAt(*fields, KeySize + 1) : 0;
    if (!fields || count < 1 || count > MaxRunSectors || first + count > SmallSectorCount)
        return refused('O', ReaderStatus::Malformed);
    if (!card)
        return refused('O', ReaderStatus::NoCard);
    // Runs stay within the sectors of 4 blocks, so each gives three data blocks.
    QByteArray bytes;
    for (int sector = first; sector < first + count; ++sector) {
        const Card::Read read = card->readDataBlocks(fields->left(KeySize), sector, BlocksInSector(sector) - 1);
        if (read.outcome != Card::Outcome::Done)
            return refused('O', statusOf(read.outcome));
        bytes += read.bytes;
    }
    return done('O', bytes);
}

} // namespace

Handled HandleCommand(const QByteArray &body, const ReaderIdentity &identity, Card *card)
{
    switch (letterOf(body)) {
    case 'S':
        if (body == "S")
            return {{'S', {}, identity.serialNumber}, {}};
        break;
    case 'V':
        if (body == "V")
            return {{'V', {}, identity.version}, {}};
        break;
    case 'G':
        if (body != "G")
            break;
        if (!card)
            return refused('G', ReaderStatus::NoCard);
        return done('G', card->uid());
    case 'H':
        return readBlock(body, card);
    case 'I':
        return writeBlock(body, card);
    case 'N':
        return readSector(body, card);
    case 'O':
        return readSectorRun(body, card);
    default:
        break;
    }
    return refused(letterOf(body), ReaderStatus::Malformed);
}

bool IsCardCommand(const QByteArray &body)
{
    return !body.isEmpty() && QByteArrayView("GHINO").contains(body[0]);
}

std::optional<int> BlockWrittenBy(const QByteArray &body)
{
    const auto fields = writeFields(body);
    return fields ? std::optional(byteAt(*fields, KeySize)) : std::nullopt;
}

} // namespace kavrel::sim
