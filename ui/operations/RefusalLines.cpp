#include "ui/operations/RefusalLines.h"

#include "ui/operations/StatusLines.h"

using kavrel::reader::AccessBytesInconsistent;
using kavrel::reader::AccessBytesPermanent;
using kavrel::reader::Block0CheckByteWrong;
using kavrel::reader::Block0Kept;
using kavrel::reader::GuardRefusal;
using kavrel::reader::HexField;
using kavrel::reader::NotHexDigits;
using kavrel::reader::SectorRunOutside;
using kavrel::reader::SectorRunSize;

namespace kavrel::operations {

namespace {

QString line(const NotHexDigits &refusal)
{
    switch (refusal.field) {
    case HexField::Key:
        return QStringLiteral("Key must be 12 hexadecimal digits!");
    case HexField::NewKey:
        return QStringLiteral("New key must be 12 hexadecimal digits!");
    case HexField::Data:
        return QStringLiteral("Data must be 32 hexadecimal digits!");
    case HexField::TrailerTail:
        break;
    }
    return QStringLiteral("Trailer tail must be 20 hexadecimal digits!");
}

QString line(const Block0Kept &)
{
    return QStringLiteral("Block 0 is not written!");
}

QString line(const Block0CheckByteWrong &refusal)
{
    const auto hex = [](std::uint8_t byte) { return QString::fromLatin1(QByteArray(1, char(byte)).toHex().toUpper()); };
    return QStringLiteral("Block 0 check byte [ %1 ] must be [ %2 ]!").arg(hex(refusal.found), hex(refusal.expected));
}

// The window authenticates with key A only: access bits that take the trailer
// from it lock the sector as surely as inconsistent ones.
QString line(const AccessBytesInconsistent &refusal)
{
    return "Access bits [ " + QString::fromLatin1(refusal.bytes.hex()) + " ] would lock the sector!";
}

QString line(const AccessBytesPermanent &refusal)
{
    return line(AccessBytesInconsistent{refusal.bytes});
}

QString line(const SectorRunSize &)
{
    return RunNotSupportedLine;
}

QString line(const SectorRunOutside &)
{
    return RunNotSupportedLine;
}

} // namespace

QString RefusalLine(const GuardRefusal &refusal)
{
    return std::visit([](const auto &kind) { return line(kind); }, refusal);
}

} // namespace kavrel::operations
