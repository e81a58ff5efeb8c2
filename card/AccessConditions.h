#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace kavrel::card {

// MIFARE Classic access conditions. A trailer's access bytes 6-8 hold three
// bits C1 C2 C3 for each of four groups, every bit twice, once inverted:
// groups 0-2 are the data blocks, group 3 the trailer itself. A condition is
// the number C1*4 + C2*2 + C3 (0-7). A card that finds the two copies
// disagree blocks the sector for good.

inline constexpr int AccessGroupCount = 4;
inline constexpr int TrailerGroup = 3;
inline constexpr int AccessByteCount = 3;

// The conditions of groups 0, 1, 2 and the trailer, in that order.
using AccessConditionSet = std::array<int, AccessGroupCount>;

bool AccessBytesConsistent(std::uint8_t byte6, std::uint8_t byte7, std::uint8_t byte8);
// The same test on the six hexadecimal digits of the three bytes; false when
// they are not six hexadecimal digits.
bool AccessBytesConsistent(const QByteArray &sixHexDigits);
// The same test on the access bytes 6-8 of a trailer; false when it is too
// short to hold them.
bool TrailerAccessBytesConsistent(const QByteArray &trailer);

// The condition of one group, taken from the plain copies in bytes 7 and 8
// (byte 6 holds inverted copies only).
int AccessCondition(std::uint8_t byte7, std::uint8_t byte8, int group);
// All four conditions of three access bytes (plain copies only; check
// consistency first). Missing bytes count as 00.
AccessConditionSet DecodeAccessBytes(const QByteArray &threeBytes);
// The three access bytes, always consistent, for four conditions 0-7.
QByteArray EncodeAccessBytes(const AccessConditionSet &conditions);

// The group of block b of a sector of blocksInSector blocks: in a sector of
// 16 blocks, data blocks 0-4, 5-9 and 10-14 share groups 0, 1 and 2.
int AccessGroup(int blockInSector, int blocksInSector);

// Who may do something, as the card's tables say it.
enum class Permission { Never, KeyA, KeyB, KeyAOrB };
bool KeyAMay(Permission permission);
bool KeyBMay(Permission permission);
// How a permission is put: Keys "never", "key A", "key B", "key A|B"; Letters
// "never", "A", "B", "A|B" (in tables); Prose "no key", "only key A",
// "only key B", "key A or key B" (in sentences).
enum class PermissionWords { Keys, Letters, Prose };
QString PermissionText(Permission permission, PermissionWords words = PermissionWords::Keys);

struct DataRights {
    Permission read = Permission::Never;
    Permission write = Permission::Never;
    Permission increment = Permission::Never;
    Permission decrementTransferRestore = Permission::Never;
};
DataRights DataBlockRights(int condition);

struct TrailerRights {
    Permission readKeyA = Permission::Never;
    Permission writeKeyA = Permission::Never;
    Permission readAccessBits = Permission::Never;
    Permission writeAccessBits = Permission::Never;
    Permission readKeyB = Permission::Never;
    Permission writeKeyB = Permission::Never;
};
TrailerRights TrailerBlockRights(int condition);

// Where key A may read key B, key B serves as data and cannot authenticate:
// whatever the tables grant key B alone is then out of reach.
bool KeyBReadable(int trailerCondition);

// Key A's view, which is all the reader's commands use.
struct DataAccess {
    bool read = false;
    bool write = false;
};
DataAccess KeyADataAccess(int condition);

// The general-purpose byte goes with the access bytes.
struct TrailerAccess {
    bool writeKeyA = false;
    bool writeAccessBytes = false;
    bool readKeyB = false;
    bool writeKeyB = false;
};
TrailerAccess KeyATrailerAccess(int condition);

// What a trailer's access conditions fix for good: no key can ever change
// the access bits again, so what they forbid stays forbidden.
struct PermanentLocks {
    bool trailer = false;                        // no byte of the trailer can ever be written again
    bool accessBits = false;                     // the access bits can never be changed again
    std::array<bool, TrailerGroup> dataGroups{}; // no key can ever write the group's blocks
    bool any() const;
    bool operator==(const PermanentLocks &) const = default;
    // One line per lock, e.g. "data group 1 can never be written again".
    QStringList describe() const;
};
PermanentLocks PermanentLocksOf(const AccessConditionSet &conditions);

// One line for a condition, as dump files and the tool show it:
// "read A|B; write B; increment never; decrement/transfer/restore never" and
// "key A: read never, write B; access bits: read A|B, write B; key B: read never, write B".
QString DataRightsText(int condition);
QString TrailerRightsText(int condition);

} // namespace kavrel::card
