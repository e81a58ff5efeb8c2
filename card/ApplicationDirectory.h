#pragma once

#include "card/CardImage.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace kavrel::card {

// The application directory a card may carry: which application lives in
// which sector. Sector 0's general-purpose byte (trailer byte 9) says whether
// there is one (bit 0x80) and its version (low two bits). Version 1 sits in
// sector 0, blocks 1-2, and names sectors 1-15; version 2 adds sector 16,
// blocks 64-66, for sectors 17-39. Each directory opens with a CRC byte and
// an info byte, whose low six bits point to the card publisher's sector; then
// two bytes per sector, application code first, function cluster code second.

// CRC-8 of the directory: polynomial 0x1D, initial value 0xC7, most
// significant bit first, no final XOR, over the info byte and the IDs.
std::uint8_t DirectoryCrc(const QByteArray &bytes);

// "free", "defect", "reserved", "additional directory info", "card holder
// info", "not applicable" for the administration codes 0000-0005; empty for
// any other ID.
QString AdministrationCodeName(std::uint16_t id);

// The ID as four hexadecimal digits, function cluster code first ("0801").
QString ApplicationIdText(std::uint16_t id);

enum class CrcCheck { Good, Bad, Unknown };

struct DirectoryEntry {
    int sector = 0;
    std::optional<std::uint16_t> id; // none when a byte of it is unknown
};

struct Directory {
    int sector = 0; // 0 or 16
    std::optional<std::uint8_t> storedCrc;
    std::optional<std::uint8_t> computedCrc; // none when a byte it covers is unknown
    CrcCheck crc = CrcCheck::Unknown;
    std::optional<std::uint8_t> infoByte;
    // Why the info byte's publisher sector is not usable; empty when it is.
    QString publisherProblem;
    QList<DirectoryEntry> entries;

    // The info byte's low six bits.
    std::optional<int> publisherSector() const;
};

struct ApplicationDirectory {
    std::optional<std::uint8_t> generalPurposeByte; // none when unknown
    bool present = false;
    int version = 0;
    // Why a directory that is present cannot be read ("version 3 is not known").
    QString problem;
    QList<Directory> directories; // sector 0's first, then sector 16's
};

// Reads whatever the image knows; a bad CRC is noted and decoding goes on.
ApplicationDirectory ReadApplicationDirectory(const CardImage &image);

} // namespace kavrel::card
