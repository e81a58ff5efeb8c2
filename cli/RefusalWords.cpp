#include "cli/RefusalWords.h"

#include "card/AccessConditions.h"
#include "card/CardGeometry.h"
#include "card/HexText.h"

using kavrel::card::HexDigitsFaultText;
using kavrel::card::MaxRunSectors;
using kavrel::card::Permission;
using kavrel::card::PermissionText;
using kavrel::card::PermissionWords;
using kavrel::card::SmallSectorCount;
using kavrel::reader::AccessBytes;
using kavrel::reader::AccessBytesInconsistent;
using kavrel::reader::AccessBytesPermanent;
using kavrel::reader::Block0CheckByteWrong;
using kavrel::reader::Block0Kept;
using kavrel::reader::GuardRefusal;
using kavrel::reader::HexField;
using kavrel::reader::KeyBMayBePlaceholder;
using kavrel::reader::NotAskedFor;
using kavrel::reader::NotHexDigits;
using kavrel::reader::RestoreSkip;
using kavrel::reader::SectorRunOutside;
using kavrel::reader::SectorRunSize;
using kavrel::reader::UnknownInFile;
using kavrel::result::Check;
using kavrel::result::Refused;

namespace kavrel::cli {

namespace {

QString bytesText(const AccessBytes &bytes)
{
    return QString::fromLatin1(bytes.hex());
}

QString byteText(std::uint8_t byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

// "let only key B write key A and the access bits", from the trailer table.
QString writersText(Permission keyA, Permission accessBits)
{
    if (keyA == Permission::Never && accessBits == Permission::Never)
        return QStringLiteral("let no key write key A or the access bits");
    if (keyA == accessBits)
        return QStringLiteral("let %1 write key A and the access bits")
            .arg(PermissionText(keyA, PermissionWords::Prose));
    return QStringLiteral("let %1 write key A and %2 write the access bits")
        .arg(PermissionText(keyA, PermissionWords::Prose), PermissionText(accessBits, PermissionWords::Prose));
}

// The fault shows none of the digits: a trailer's data holds its keys.
QString text(const NotHexDigits &refusal)
{
    const QString fault = HexDigitsFaultText(refusal.fault);
    switch (refusal.field) {
    case HexField::Key:
        return QStringLiteral("key: %1; a key is 12 hexadecimal digits").arg(fault);
    case HexField::NewKey:
        return QStringLiteral("new key: %1; a key is 12 hexadecimal digits").arg(fault);
    case HexField::Data:
        return QStringLiteral("data: %1; a block is 32 hexadecimal digits").arg(fault);
    case HexField::TrailerTail:
        break;
    }
    return QStringLiteral("trailer tail: %1; a trailer tail is 20 hexadecimal digits").arg(fault);
}

QString text(const Block0Kept &)
{
    return QStringLiteral("block 0 holds the UID and the maker's bytes; it is written only with --block0");
}

QString text(const Block0CheckByteWrong &refusal)
{
    return QStringLiteral("block 0's check byte (byte 4) is %1, not %2, the XOR of the UID %3; a wrong one makes the "
                          "card unreadable for good")
        .arg(byteText(refusal.found), byteText(refusal.expected), QString::fromLatin1(refusal.uid.hex()));
}

QString text(const AccessBytesInconsistent &refusal)
{
    return QStringLiteral("access bytes %1 are inconsistent: they disagree with their inverted copies, and the card "
                          "would block the sector for good")
        .arg(bytesText(refusal.bytes));
}

QString text(const AccessBytesPermanent &refusal)
{
    const QString outcome = refusal.locks.any() ? refusal.locks.describe().join(QStringLiteral("; "))
                                                : QStringLiteral("this tool authenticates with key A only, so the "
                                                                 "sector's trailer could never be changed again by it");
    return QStringLiteral("access bytes %1 %2; %3; use --allow-permanent")
        .arg(bytesText(refusal.bytes), writersText(refusal.keyAWriters, refusal.accessBitsWriters), outcome);
}

QString text(const SectorRunSize &refusal)
{
    return QStringLiteral("a sector run holds 1 to %1 sectors, not %2").arg(MaxRunSectors).arg(refusal.count);
}

QString text(const SectorRunOutside &)
{
    return QStringLiteral("a sector run must lie within sectors 0-%1 (sectors of four blocks)")
        .arg(SmallSectorCount - 1);
}

QString text(const NotAskedFor &skip)
{
    switch (skip.what) {
    case NotAskedFor::What::Block0:
        return QStringLiteral("block 0 is written only with --block0");
    case NotAskedFor::What::Trailers:
        break;
    }
    return QStringLiteral("trailers are written only with --trailers");
}

QString text(const UnknownInFile &skip)
{
    switch (skip.what) {
    case UnknownInFile::What::Bytes:
        return QStringLiteral("unknown bytes in the file");
    case UnknownInFile::What::KeyA:
        return QStringLiteral("key A is unknown in the file");
    case UnknownInFile::What::AccessBytes:
        return QStringLiteral("the access bytes are unknown in the file");
    case UnknownInFile::What::KeyBOrGeneralPurposeByte:
        break;
    }
    return QStringLiteral("key B or the general-purpose byte is unknown in the file");
}

QString text(const GuardRefusal &refusal)
{
    return RefusalText(refusal);
}

QString text(const KeyBMayBePlaceholder &skip)
{
    return QStringLiteral("key B in a .bin, .mfd or .eml file may be a placeholder: access bytes %1 keep it from "
                          "being read with key A; use --trust-key-b if it is the card's real key B")
        .arg(bytesText(skip.access));
}

} // namespace

QString RefusalText(const GuardRefusal &refusal)
{
    return std::visit([](const auto &kind) { return text(kind); }, refusal);
}

QString RestoreSkipText(const RestoreSkip &skip)
{
    return std::visit([](const auto &kind) { return text(kind); }, skip);
}

Check InToolWords(const std::optional<GuardRefusal> &refusal)
{
    if (refusal)
        return Refused(RefusalText(*refusal));
    return {};
}

} // namespace kavrel::cli
