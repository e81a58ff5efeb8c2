#pragma once

#include "card/FixedBytes.h"
#include "card/Uid.h"
#include "protocol/Reply.h"
#include "result/Result.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace kavrel::protocol {

// The reader's command set: for each command the body (the text between the
// SOH and the checksum) and the judge of its reply. Keys and data go into the
// bodies as upper-case hexadecimal digits; the judges run their steps in a fixed order
// (exchange, command letter, length, status, echo) and stop at the first that
// fails, with its kind and its words (see RefusalText.h). subject names what
// the command was for in those words ("for block 8").

inline constexpr int SerialReplyLength = 13;
inline constexpr int CardIdReplyLength = 15;
inline constexpr int BlockReplyLength = 39;
inline constexpr int ThreeBlockSectorReplyLength = 103;
inline constexpr int FifteenBlockSectorReplyLength = 487;
inline constexpr int SectorRunReplyUnit = 96; // three blocks of 32 digits
// STX, letter, status, checksum, CR: how the reader refuses a card command.
inline constexpr int RefusalReplyLength = 7;
// The longest frame the link's 1024-byte ring holds whole.
inline constexpr int LongestReplyFrame = 1023;

// The longest reply frame a command's letter can have, with its STX and CR:
// what an exchange waits for before it takes a line that keeps sending for
// another device. V's text runs to the end of the reply, so any frame will do.
int LongestReply(char letter);

// True when position 2 of the reply holds the command's letter.
bool AnswersCommand(const Reply &reply, char letter);
// The reader's status when a complete reply carries one other than "00" (at
// positions 3-4, two hexadecimal digits): the reader refused the command.
std::optional<QByteArray> ReaderStatusOf(const Reply &reply);

// S: the reader's serial number, positions 3-10 of a 13-byte reply.
QByteArray SerialNumberBody();
result::Result<QByteArray> JudgeSerialNumber(const Reply &reply);

// V: the version text, positions 3-18, whatever the reply's length.
QByteArray VersionBody();
result::Result<QByteArray> JudgeVersion(const Reply &reply);

// G: the card ID, positions 5-12 of a 15-byte reply with status "00", as the
// reader sent them (the window shows them so, hexadecimal or not).
QByteArray CardIdBody();
result::Result<QByteArray> JudgeCardId(const Reply &reply);
// The card ID as a UID: an ID that is not 8 hexadecimal digits is a
// malformed reply, whatever else it names (a path, a store row, a terminal's
// escape sequence).
result::Result<card::Uid> JudgeCardUid(const Reply &reply);

// H60: one block, positions 5-36 of a 39-byte reply with status "00". Its
// data must be 32 hexadecimal digits: any other is a malformed reply.
QByteArray ReadBlockBody(const card::Key &key, int block);
result::Result<card::Block> JudgeReadBlockValue(const Reply &reply, const QString &subject = {});
// The same positions as the reader sent them, hexadecimal or not: the
// window's Read shows them so.
result::Result<QByteArray> JudgeReadBlock(const Reply &reply, const QString &subject = {});

// I60 block write: accepted when positions 5-36 echo the data exactly, which
// gives the block written.
QByteArray WriteBlockBody(const card::Key &key, int block, const card::Block &data);
result::Result<card::Block> JudgeWriteBlock(const Reply &reply, const card::Block &data, const QString &subject = {});

// I60 trailer write: the trailer is the new key A and the tail (access
// bytes, general-purpose byte, key B); accepted when positions 17-36 echo the
// tail (5-16 are not looked at, the card reads key A back as zeros; key B is
// only compared where the tail's access bits let key A read it, as the card
// reads it back as zeros too). An accepted echo gives the trailer written.
QByteArray WriteTrailerBody(const card::Key &key, int trailerBlock, const card::Block &trailer);
result::Result<card::Block> JudgeWriteTrailer(const Reply &reply, const card::Block &trailer,
                                              const QString &subject = {});

// The trailer-echo rule of JudgeWriteTrailer on its own: the echoed and the
// sent tail, 20 hexadecimal digits each.
inline constexpr int AccessAndGpbDigits = 8;
bool TrailerEchoMatches(const QByteArray &echoedTail, const QByteArray &sentTail);

// N60: the data blocks of one sector; the reply's length alone says how many
// (103 bytes: 3 blocks, 487 bytes: 15). Each must be 32 hexadecimal digits.
QByteArray ReadSectorBody(const card::Key &key, int sector);
result::Result<QList<card::Block>> JudgeReadSectorBlocks(const Reply &reply, const QString &subject = {});
// The blocks as the reader sent them, hexadecimal or not (the window's lines).
result::Result<QList<QByteArray>> JudgeReadSector(const Reply &reply, const QString &subject = {});

// O60: blocks 0-2 of each sector of a run; the reply's length gives the number
// of sectors, k = (rxCount - 7) / 96, whatever count was asked for. Each
// block must be 32 hexadecimal digits.
QByteArray ReadSectorRunBody(const card::Key &key, int firstSector, int count);
result::Result<QList<QList<card::Block>>> JudgeReadSectorRunBlocks(const Reply &reply, const QString &subject = {});
// The blocks as the reader sent them, hexadecimal or not (the window's lines).
result::Result<QList<QList<QByteArray>>> JudgeReadSectorRun(const Reply &reply, const QString &subject = {});

} // namespace kavrel::protocol
