#include "card/AccessConditions.h"

#include "card/HexText.h"

namespace kavrel::card {

namespace {

constexpr int AccessOffset = 6;

int bit(int value, int position)
{
    return (value >> position) & 1;
}

// Where key A may read key B, key B cannot authenticate, so what the tables
// grant key B alone nobody can use.
bool usable(Permission permission, int trailerCondition)
{
    if (permission == Permission::KeyB)
        return !KeyBReadable(trailerCondition);
    return permission != Permission::Never;
}

} // namespace

bool AccessBytesConsistent(std::uint8_t byte6, std::uint8_t byte7, std::uint8_t byte8)
{
    const auto low = [](std::uint8_t b) { return b & 0x0F; };
    const auto high = [](std::uint8_t b) { return b >> 4; };
    const auto inverted = [](int nibble) { return ~nibble & 0x0F; };
    return low(byte6) == inverted(high(byte7)) && high(byte6) == inverted(low(byte8))
        && low(byte7) == inverted(high(byte8));
}

bool AccessBytesConsistent(const QByteArray &sixHexDigits)
{
    if (!IsHexDigits(sixHexDigits, 2 * AccessByteCount))
        return false;
    const QByteArray bytes = QByteArray::fromHex(sixHexDigits);
    return AccessBytesConsistent(std::uint8_t(bytes[0]), std::uint8_t(bytes[1]), std::uint8_t(bytes[2]));
}

bool TrailerAccessBytesConsistent(const QByteArray &trailer)
{
    if (trailer.size() < AccessOffset + AccessByteCount)
        return false;
    return AccessBytesConsistent(std::uint8_t(trailer[AccessOffset]), std::uint8_t(trailer[AccessOffset + 1]),
                                 std::uint8_t(trailer[AccessOffset + 2]));
}

int AccessCondition(std::uint8_t byte7, std::uint8_t byte8, int group)
{
    const int c1 = bit(byte7, 4 + group);
    const int c2 = bit(byte8, group);
    const int c3 = bit(byte8, 4 + group);
    return c1 << 2 | c2 << 1 | c3;
}

AccessConditionSet DecodeAccessBytes(const QByteArray &threeBytes)
{
    const auto byteAt = [&](int i) { return i < threeBytes.size() ? std::uint8_t(threeBytes[i]) : std::uint8_t(0); };
    AccessConditionSet conditions{};
    for (int group = 0; group < AccessGroupCount; ++group)
        conditions[group] = AccessCondition(byteAt(1), byteAt(2), group);
    return conditions;
}

QByteArray EncodeAccessBytes(const AccessConditionSet &conditions)
{
    int byte6 = 0;
    int byte7 = 0;
    int byte8 = 0;
    for (int group = 0; group < AccessGroupCount; ++group) {
        const int c1 = bit(conditions[group], 2);
        const int c2 = bit(conditions[group], 1);
        const int c3 = bit(conditions[group], 0);
        byte6 |= (1 - c1) << group | (1 - c2) << (4 + group);
        byte7 |= (1 - c3) << group | c1 << (4 + group);
        byte8 |= c2 << group | c3 << (4 + group);
    }
    const char bytes[] = {char(byte6), char(byte7), char(byte8)};
    return QByteArray(bytes, AccessByteCount);
}

int AccessGroup(int blockInSector, int blocksInSector)
{
    if (blockInSector == blocksInSector - 1)
        return TrailerGroup;
    return blocksInSector == 4 ? blockInSector : blockInSector / 5;
}

bool KeyAMay(Permission permission)
{
    return permission == Permission::KeyA || permission == Permission::KeyAOrB;
}

bool KeyBMay(Permission permission)
{
    return permission == Permission::KeyB || permission == Permission::KeyAOrB;
}

QString PermissionText(Permission permission, PermissionWords words)
{
    // Indexed by Permission, then by PermissionWords.
    static constexpr std::array<std::array<const char *, 3>, 4> texts{{
        {"never", "never", "no key"},
        {"key A", "A", "only key A"},
        {"key B", "B", "only key B"},
        {"key A|B", "A|B", "key A or key B"},
    }};
    return QString::fromLatin1(texts.at(std::size_t(permission)).at(std::size_t(words)));
}

DataRights DataBlockRights(int condition)
{
    constexpr auto N = Permission::Never;
    constexpr auto B = Permission::KeyB;
    constexpr auto AB = Permission::KeyAOrB;
    // Indexed by C1 C2 C3: read, write, increment, decrement/transfer/restore.
    static constexpr std::array<DataRights, 8> table{{
        {AB, AB, AB, AB}, // 000 transport
        {AB, N, N, AB},   // 001 value block, decrement only
        {AB, N, N, N},    // 010 read only
        {B, B, N, N},     // 011 key B only
        {AB, B, N, N},    // 100 key B writes
        {B, N, N, N},     // 101 key B reads only
        {AB, B, B, AB},   // 110 value block
        {N, N, N, N},     // 111 never
    }};
    return table[condition & 7];
}

TrailerRights TrailerBlockRights(int condition)
{
    constexpr auto N = Permission::Never;
    constexpr auto A = Permission::KeyA;
    constexpr auto B = Permission::KeyB;
    constexpr auto AB = Permission::KeyAOrB;
    // Indexed by C1 C2 C3: key A read/write, access bits read/write, key B
    // read/write. Key A is never readable.
    static constexpr std::array<TrailerRights, 8> table{{
        {N, A, A, N, A, A},  // 000
        {N, A, A, A, A, A},  // 001 transport
        {N, N, A, N, A, N},  // 010
        {N, B, AB, B, N, B}, // 011
        {N, B, AB, N, N, B}, // 100
        {N, N, AB, B, N, N}, // 101
        {N, N, AB, N, N, N}, // 110
        {N, N, AB, N, N, N}, // 111
    }};
    return table[condition & 7];
}

bool KeyBReadable(int trailerCondition)
{
    return TrailerBlockRights(trailerCondition).readKeyB != Permission::Never;
}

DataAccess KeyADataAccess(int condition)
{
    const DataRights rights = DataBlockRights(condition);
    return {KeyAMay(rights.read), KeyAMay(rights.write)};
}

TrailerAccess KeyATrailerAccess(int condition)
{
    const TrailerRights rights = TrailerBlockRights(condition);
    return {KeyAMay(rights.writeKeyA), KeyAMay(rights.writeAccessBits), KeyAMay(rights.readKeyB),
            KeyAMay(rights.writeKeyB)};
}

bool PermanentLocks::any() const
{
    return trailer || accessBits || dataGroups[0] || dataGroups[1] || dataGroups[2];
}

QStringList PermanentLocks::describe() const
{
    QStringList lines;
    if (trailer)
        lines << QStringLiteral("the trailer can never be written again");
    else if (accessBits)
        lines << QStringLiteral("the access bits can never be changed again");
    for (int group = 0; group < TrailerGroup; ++group) {
        if (dataGroups[group])
            lines << QStringLiteral("data group %1 can never be written again").arg(group);
    }
    return lines;
}

PermanentLocks PermanentLocksOf(const AccessConditionSet &conditions)
{
    const int trailerCondition = conditions[TrailerGroup];
    const TrailerRights trailer = TrailerBlockRights(trailerCondition);
    const auto usableHere = [&](Permission p) { return usable(p, trailerCondition); };
    PermanentLocks locks;
    locks.accessBits = !usableHere(trailer.writeAccessBits);
    locks.trailer = locks.accessBits && !usableHere(trailer.writeKeyA) && !usableHere(trailer.writeKeyB);
    if (locks.accessBits) {
        for (int group = 0; group < TrailerGroup; ++group)
            locks.dataGroups[group] = !usableHere(DataBlockRights(conditions[group]).write);
    }
    return locks;
}

namespace {

QString letters(Permission permission)
{
    return PermissionText(permission, PermissionWords::Letters);
}

} // namespace

QString DataRightsText(int condition)
{
    const DataRights r = DataBlockRights(condition);
    return QStringLiteral("read %1; write %2; increment %3; decrement/transfer/restore %4")
        .arg(letters(r.read), letters(r.write), letters(r.increment), letters(r.decrementTransferRestore));
}

QString TrailerRightsText(int condition)
{
    const TrailerRights r = TrailerBlockRights(condition);
    return QStringLiteral("key A: read %1, write %2; access bits: read %3, write %4; key B: read %5, write %6")
        .arg(letters(r.readKeyA), letters(r.writeKeyA), letters(r.readAccessBits), letters(r.writeAccessBits),
             letters(r.readKeyB), letters(r.writeKeyB));
}

} // namespace kavrel::card
