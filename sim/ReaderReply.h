#pragma once

#include <QByteArray>

namespace kavrel::sim {

// The statuses at positions 3-4 of a reply. A refused command gets STX, its
// letter, one of the refusal statuses, checksum and CR: 7 bytes.
namespace ReaderStatus {
inline constexpr char Ok[] = "00";
inline constexpr char NoCard[] = "01";       // no card in the field
inline constexpr char WrongKey[] = "02";     // authentication with key A failed
inline constexpr char AccessDenied[] = "03"; // the access bits forbid it to key A
inline constexpr char SectorLocked[] = "04"; // the trailer's access bytes disagree
inline constexpr char Malformed[] = "05";    // unknown letter, wrong length or field
} // namespace ReaderStatus

// A reply body: position 2 of the frame is the command letter, then the
// status (none in the replies to S and V), then the data.
struct ReaderReply {
    char letter = '?';
    QByteArray status;
    QByteArray data;

    QByteArray body() const { return letter + status + data; }
};

} // namespace kavrel::sim
