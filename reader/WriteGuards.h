#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Refusals made before anything is sent, the same ones the window makes: the
// reader takes a body apart by position, so a short or non-hexadecimal key or
// data field shifts every field after it; a trailer whose access bytes disagree
// with their inverted copies locks its sector for good; a sector run reply
// holds at most ten sectors of three data blocks.

inline constexpr int KeyDigits = 12;
inline constexpr int BlockDigits = 32;
inline constexpr int TrailerTailDigits = 20;
inline constexpr int MaxRunSectors = 10;

// what names the field in the message ("key", "new key").
std::optional<QString> KeyRefusal(const QByteArray &key, const QString &what = QStringLiteral("key"));
std::optional<QString> BlockDataRefusal(const QByteArray &data, bool trailerBlock);
// The last ten bytes of a trailer: access bytes, general-purpose byte, key B.
std::optional<QString> TrailerTailRefusal(const QByteArray &tail);
std::optional<QString> SectorRunRefusal(int firstSector, int count);
