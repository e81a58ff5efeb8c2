// The reply judges and the window's operations on any reply: nothing is
// accepted from a failed exchange, a reply to another command or a reply of
// the wrong length, and fields come from inside the reply. The window's
// fields become keys and blocks at its edge: a field that is not complete
// hexadecimal, or a trailer whose access bytes disagree with their inverted
// copies, is refused whatever the reply, so it is never sent; what is sent
// carries the fields' own digits in their places. Each operation sends one
// request on a session of its own, and its outcome is a success exactly when
// the session's judgement of the reply is, which is the judge's.
//
// Input: from the back, whether the exchange succeeds, the reply's length
// as the judges get it, the operation, the block, the sector and the run's
// sector count; from the front, the key field and the data field (each ended
// by a backslash and one other byte), then the reply text. The session's line
// carries the text framed as the reader frames it when the exchange succeeds,
// and as it is otherwise.
#include "fuzz/FuzzCheck.h"
#include "link/Frame.h"
#include "link/ReaderLink.h"
#include "protocol/Commands.h"
#include "protocol/Fields.h"
#include "reader/ReaderSession.h"
#include "reader/WriteGuards.h"
#include "tests/link/ScriptedPort.h"
#include "ui/operations/CardDecisions.h"
#include "ui/operations/LinkDecisions.h"
#include "ui/operations/RefusalLines.h"
#include "ui/operations/SectorDecisions.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

using kavrel::card::Block;
using kavrel::card::BlockCount;
using kavrel::card::BlockDigits;
using kavrel::card::Key;
using kavrel::card::KeyDigits;
using kavrel::card::SectorCount;
using kavrel::link::Cancellation;
using kavrel::link::CheckReply;
using kavrel::link::CR;
using kavrel::link::OpenedPort;
using kavrel::link::ReaderLink;
using kavrel::link::ReplyFrame;
using kavrel::link::RxBufferSize;
using kavrel::link::STX;
using kavrel::operations::CardIdOutcome;
using kavrel::operations::CheckWriteBlockFields;
using kavrel::operations::CheckWriteKeyFields;
using kavrel::operations::OperationResult;
using kavrel::operations::ReadBlockOutcome;
using kavrel::operations::ReadSectorOutcome;
using kavrel::operations::RefusalLine;
using kavrel::operations::SectorRunOutcome;
using kavrel::operations::SectorRunSupported;
using kavrel::operations::SerialNumberLines;
using kavrel::operations::WriteBlockOutcome;
using kavrel::operations::WriteKeyOutcome;
using kavrel::protocol::AddressText;
using kavrel::protocol::BlockReplyLength;
using kavrel::protocol::CardIdReplyLength;
using kavrel::protocol::FifteenBlockSectorReplyLength;
using kavrel::protocol::Reply;
using kavrel::protocol::SectorRunReplyUnit;
using kavrel::protocol::SerialReplyLength;
using kavrel::protocol::ThreeBlockSectorReplyLength;
using kavrel::reader::HexField;
using kavrel::reader::NotHexDigits;
using kavrel::reader::ParseKey;
using kavrel::reader::ReaderAnswer;
using kavrel::reader::ReaderSession;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace {

enum class Operation { Link, CardId, ReadBlock, WriteBlock, WriteKey, ReadSector, ReadSectors };

// Status "00" at positions 3-4.
bool statusOk(const Reply &reply)
{
    return reply.text.mid(2, 2) == "00";
}

bool hexDigits(const QByteArray &text, int digits)
{
    if (text.size() != digits)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Sectors 0-31 have four blocks, sectors 32-39 sixteen; the last is the trailer.
bool trailerBlock(int block)
{
    return block < 128 ? block % 4 == 3 : block % 16 == 15;
}

int trailerOf(int sector)
{
    return sector < 32 ? 4 * sector + 3 : 128 + 16 * (sector - 32) + 15;
}

// Six digits of access bytes 6-8: each of C1, C2, C3 beside its inverted copy.
bool accessConsistent(const QByteArray &digits)
{
    const QByteArray bytes = QByteArray::fromHex(digits);
    const auto nibble = [&](int byte, bool high) { return (std::uint8_t(bytes[byte]) >> (high ? 4 : 0)) & 0x0F; };
    return nibble(0, false) == (~nibble(1, true) & 0x0F) && nibble(0, true) == (~nibble(2, false) & 0x0F)
        && nibble(1, false) == (~nibble(2, true) & 0x0F);
}

bool allHex(const QList<QByteArray> &blocks)
{
    return std::all_of(blocks.cbegin(), blocks.cend(),
                       [](const QByteArray &block) { return hexDigits(block, BlockDigits); });
}

// The values hold the digits.
bool sameBlocks(const QList<Block> &values, const QList<QByteArray> &digits)
{
    if (values.size() != digits.size())
        return false;
    for (qsizetype i = 0; i < values.size(); ++i)
        if (values[i].hex() != digits[i].toUpper())
            return false;
    return true;
}

template<typename T>
void checkCommon(const Result<T> &judged, const Reply &reply)
{
    if (!reply.exchanged)
        FUZZ_CHECK(judged.failedWith(FailureKind::Exchange));
    // Every refusal says why.
    FUZZ_CHECK(judged.ok() || !judged.message().isEmpty());
}

void checkJudges(const Reply &reply, const std::optional<Block> &data)
{
    const auto serial = JudgeSerialNumber(reply);
    checkCommon(serial, reply);
    if (serial.ok())
        FUZZ_CHECK(reply.rxCount == SerialReplyLength && reply.text.mid(1, 1) == "S"
                   && reply.text.mid(2, 8) == serial.value());

    const auto cardId = JudgeCardId(reply);
    checkCommon(cardId, reply);
    if (cardId.ok())
        FUZZ_CHECK(reply.rxCount == CardIdReplyLength && statusOk(reply) && reply.text.mid(1, 1) == "G"
                   && reply.text.mid(4, 8) == cardId.value());
    // A UID is the card ID when that is hexadecimal, and nothing else.
    const auto uid = JudgeCardUid(reply);
    checkCommon(uid, reply);
    FUZZ_CHECK(uid.ok() == (cardId.ok() && hexDigits(cardId.value(), 8)));
    if (uid.ok())
        FUZZ_CHECK(uid.value().hex() == cardId.value().toUpper());
    // A refused reply is shown with its control bytes escaped.
    for (const QString &message : {cardId.message(), uid.message()})
        for (const QChar c : message)
            FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7F);

    const auto block = JudgeReadBlock(reply);
    checkCommon(block, reply);
    if (block.ok())
        FUZZ_CHECK(reply.rxCount == BlockReplyLength && statusOk(reply) && reply.text.mid(1, 1) == "H"
                   && reply.text.mid(4, 32) == block.value());
    // A block value is the block's digits when they are hexadecimal; a reply
    // whose digits are not is malformed.
    const auto blockValue = JudgeReadBlockValue(reply);
    checkCommon(blockValue, reply);
    FUZZ_CHECK(blockValue.ok() == (block.ok() && hexDigits(block.value(), BlockDigits)));
    if (blockValue.ok())
        FUZZ_CHECK(blockValue.value().hex() == block.value().toUpper());
    else if (block.ok())
        FUZZ_CHECK(blockValue.failedWith(FailureKind::Malformed));

    if (data) {
        const auto written = JudgeWriteBlock(reply, *data);
        checkCommon(written, reply);
        if (written.ok())
            FUZZ_CHECK(reply.rxCount == BlockReplyLength && statusOk(reply) && reply.text.mid(1, 1) == "I"
                       && reply.text.mid(4, 32) == data->hex() && written.value() == *data);

        // A trailer's echo: key A reads back as zeros, so only the tail is
        // compared, and of the tail key B only where the card shows it.
        const auto trailer = JudgeWriteTrailer(reply, *data);
        checkCommon(trailer, reply);
        if (trailer.ok())
            FUZZ_CHECK(reply.rxCount == BlockReplyLength && statusOk(reply) && reply.text.mid(1, 1) == "I"
                       && reply.text.mid(16, 8) == data->hex().mid(12, 8) && trailer.value() == *data);
    }

    const auto sectorRead = JudgeReadSector(reply);
    checkCommon(sectorRead, reply);
    if (sectorRead.ok()) {
        FUZZ_CHECK(statusOk(reply) && reply.text.mid(1, 1) == "N");
        FUZZ_CHECK(reply.rxCount == ThreeBlockSectorReplyLength || reply.rxCount == FifteenBlockSectorReplyLength);
        FUZZ_CHECK(sectorRead.value().size() == (reply.rxCount == ThreeBlockSectorReplyLength ? 3 : 15));
    }
    const auto sectorBlocks = JudgeReadSectorBlocks(reply);
    checkCommon(sectorBlocks, reply);
    FUZZ_CHECK(sectorBlocks.ok() == (sectorRead.ok() && allHex(sectorRead.value())));
    if (sectorBlocks.ok())
        FUZZ_CHECK(sameBlocks(sectorBlocks.value(), sectorRead.value()));

    const auto run = JudgeReadSectorRun(reply);
    checkCommon(run, reply);
    if (run.ok()) {
        FUZZ_CHECK(statusOk(reply) && reply.text.mid(1, 1) == "O" && run.value().size() <= 10);
        FUZZ_CHECK(reply.rxCount == 7 + SectorRunReplyUnit * int(run.value().size()));
        for (const auto &blocks : run.value())
            FUZZ_CHECK(blocks.size() == 3);
    }
    const auto runBlocks = JudgeReadSectorRunBlocks(reply);
    checkCommon(runBlocks, reply);
    bool runHex = run.ok();
    for (const auto &blocks : run.valueOr({}))
        runHex = runHex && allHex(blocks);
    FUZZ_CHECK(runBlocks.ok() == runHex);
    for (qsizetype i = 0; runBlocks.ok() && i < runBlocks.value().size(); ++i)
        FUZZ_CHECK(sameBlocks(runBlocks.value()[i], run.value()[i]));
}

// The window's fields as its edge takes them: a key and a block are made
// only from complete hexadecimal digits and hold those digits, and a write
// refuses exactly the fields that would put the wrong bytes on the card.
struct Fields {
    std::optional<Key> key;
    std::optional<Block> data;
    bool writeBlock = false;
    bool writeKey = false;
};

Fields checkFields(const QByteArray &keyField, const QByteArray &dataField, int block)
{
    const bool keyDigits = hexDigits(keyField, KeyDigits);
    const bool dataDigits = hexDigits(dataField, BlockDigits);
    Fields fields{Key::FromHex(keyField), Block::FromHex(dataField)};
    FUZZ_CHECK(fields.key.has_value() == keyDigits && fields.data.has_value() == dataDigits);
    if (fields.key)
        FUZZ_CHECK(fields.key->hex() == keyField.toUpper());
    if (fields.data)
        FUZZ_CHECK(fields.data->hex() == dataField.toUpper());
    // A read whose key field makes no key sends nothing and says why.
    const auto key = ParseKey(keyField);
    FUZZ_CHECK(key.ok() == keyDigits);
    if (!key.ok()) {
        // The refusal names the key field and what is wrong with it.
        const NotHexDigits *notHex = std::get_if<NotHexDigits>(&key.refusal());
        FUZZ_CHECK(notHex && notHex->field == HexField::Key && notHex->fault.length == keyField.size());
        if (notHex->fault.character)
            FUZZ_CHECK(notHex->fault.column >= 1 && notHex->fault.column <= keyField.size()
                       && keyField.at(notHex->fault.column - 1) == *notHex->fault.character
                       && !hexDigits(keyField.mid(notHex->fault.column - 1, 1), 1));
        FUZZ_CHECK(!RefusalLine(key.refusal()).isEmpty());
    }

    // The window writes whatever the card allows, but no access bytes that
    // lock the sector.
    const auto blockFields = CheckWriteBlockFields(keyField, block, dataField);
    fields.writeBlock = blockFields.ok();
    FUZZ_CHECK(fields.writeBlock
               == (keyDigits && dataDigits && (!trailerBlock(block) || accessConsistent(dataField.mid(12, 6)))));
    FUZZ_CHECK(fields.writeBlock || !blockFields.message().isEmpty());
    if (fields.writeBlock)
        FUZZ_CHECK(blockFields.value().key == *fields.key && blockFields.value().data == *fields.data);
    // Write key: the new key and the tail, which make the trailer together.
    const auto keyFields = CheckWriteKeyFields(keyField, dataField.left(KeyDigits), dataField.mid(KeyDigits));
    fields.writeKey = keyFields.ok();
    FUZZ_CHECK(fields.writeKey == (keyDigits && dataDigits && accessConsistent(dataField.mid(12, 6))));
    FUZZ_CHECK(fields.writeKey || !keyFields.message().isEmpty());
    if (fields.writeKey)
        FUZZ_CHECK(keyFields.value().key == *fields.key && keyFields.value().data == *fields.data);
    return fields;
}

FakeLine line;

// The session's answer is the judge's verdict on the reply the link left.
template<typename T>
void checkSession(const ReaderAnswer<T> &answer, const Result<T> &judged, const QByteArray &body,
                  const QByteArray &lineBytes)
{
    checkCommon(answer, answer.reply);
    FUZZ_CHECK(answer.ok() == judged.ok());
    if (answer.ok())
        FUZZ_CHECK(answer.value() == judged.value());
    else
        FUZZ_CHECK(answer.kind() == judged.kind());
    if (answer.refusedByReader())
        FUZZ_CHECK(answer.reply.exchanged && answer.readerStatus == answer.reply.text.mid(2, 2)
                   && answer.readerStatus != "00" && hexDigits(answer.readerStatus, 2));
    // One request, with the fields' digits in their places.
    FUZZ_CHECK(line.writes.size() == 1);
    const QByteArray request = line.written();
    FUZZ_CHECK(request.size() == body.size() + 4 && request.mid(1, body.size()) == body);
    // A clean frame reaches the judge as it came.
    const bool clean = !lineBytes.mid(1).contains(STX) && lineBytes.indexOf(CR) == lineBytes.size() - 1
        && !lineBytes.contains('\0') && lineBytes.size() < RxBufferSize;
    if (lineBytes.startsWith(STX) && clean && CheckReply(lineBytes.constData(), int(lineBytes.size())))
        FUZZ_CHECK(answer.reply.exchanged && answer.reply.rxCount == lineBytes.size()
                   && answer.reply.text == lineBytes);
}

void checkOutcome(const OperationResult &outcome, bool judgedOk)
{
    FUZZ_CHECK(outcome.success == judgedOk);
    FUZZ_CHECK(outcome.success || !outcome.cause.isEmpty());
}

template<typename T>
void checkDataText(const OperationResult &outcome, const ReaderAnswer<T> &answer)
{
    FUZZ_CHECK(outcome.dataText == (answer.ok() ? answer.value() : QByteArray()));
}

void runOperation(Operation operation, const Fields &fields, const QByteArray &keyField, const QByteArray &dataField,
                  int block, int sector, int count, const QByteArray &lineBytes)
{
    line = FakeLine{};
    line.arrive(0, lineBytes);
    ReaderLink link(
        [](const QString &, const QString &, const Cancellation &) {
            return OpenedPort{std::make_unique<ScriptedPort>(line), {}};
        },
        [] { return line.now; });
    FUZZ_CHECK(!link.open("scripted"));
    // A session of its own for each operation, one exchange and nothing more, as the window's.
    ReaderSession session(link, ReaderSession::LineCare::AsIs);
    const QByteArray key = keyField.toUpper();

    switch (operation) {
    case Operation::Link: {
        const auto answer = session.serialNumber();
        checkSession(answer, JudgeSerialNumber(answer.reply), "S", lineBytes);
        FUZZ_CHECK(SerialNumberLines(3, answer).has_value() == answer.ok());
        break;
    }
    case Operation::CardId: {
        const auto answer = session.cardIdAsSent();
        checkSession(answer, JudgeCardId(answer.reply), "G", lineBytes);
        // A whole reply without a card ID says no card is in the field.
        const OperationResult outcome = CardIdOutcome(answer);
        checkOutcome(outcome, !answer.failedWith(FailureKind::Exchange));
        checkDataText(outcome, answer);
        break;
    }
    case Operation::ReadBlock: {
        if (!fields.key)
            return;
        const auto answer = session.readBlockAsSent(*fields.key, block);
        checkSession(answer, JudgeReadBlock(answer.reply), "H60" + key + AddressText(block), lineBytes);
        const OperationResult outcome = ReadBlockOutcome(answer);
        checkOutcome(outcome, answer.ok());
        checkDataText(outcome, answer);
        break;
    }
    case Operation::WriteBlock: {
        if (!fields.writeBlock)
            return;
        // The session writes a trailer as a trailer and judges its echo as one.
        const auto answer = session.write(*fields.key, block, *fields.data);
        checkSession(answer,
                     trailerBlock(block) ? JudgeWriteTrailer(answer.reply, *fields.data)
                                         : JudgeWriteBlock(answer.reply, *fields.data),
                     "I60" + key + AddressText(block) + dataField.toUpper(), lineBytes);
        const OperationResult outcome = WriteBlockOutcome(answer, dataField);
        checkOutcome(outcome, answer.ok());
        break;
    }
    case Operation::WriteKey: {
        if (!fields.writeKey)
            return;
        // The new key and the tail together are the data field: the trailer.
        const auto answer = session.writeTrailer(*fields.key, sector, *fields.data);
        checkSession(answer, JudgeWriteTrailer(answer.reply, *fields.data),
                     "I60" + key + AddressText(trailerOf(sector)) + dataField.toUpper(), lineBytes);
        checkOutcome(WriteKeyOutcome(answer, dataField.left(KeyDigits)), answer.ok());
        break;
    }
    case Operation::ReadSector: {
        if (!fields.key)
            return;
        const auto answer = session.readSectorAsSent(*fields.key, sector);
        checkSession(answer, JudgeReadSector(answer.reply), "N60" + key + AddressText(sector), lineBytes);
        checkOutcome(ReadSectorOutcome(answer, sector), answer.ok());
        break;
    }
    case Operation::ReadSectors: {
        // The window asks only for runs of one to ten sectors within sectors 0-31.
        const bool supported = count >= 1 && count <= 10 && sector + count <= 32;
        FUZZ_CHECK(SectorRunSupported(sector, count) == supported);
        if (!supported || !fields.key)
            return;
        const auto answer = session.readSectorRunAsSent(*fields.key, sector, count);
        checkSession(answer, JudgeReadSectorRun(answer.reply), "O60" + key + AddressText(sector) + AddressText(count),
                     lineBytes);
        checkOutcome(SectorRunOutcome(answer, sector), answer.ok());
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Reply reply;
    reply.exchanged = input.ConsumeBool();
    reply.rxCount = input.ConsumeIntegralInRange<int>(-2, 1023);
    const auto operation = Operation(input.ConsumeIntegralInRange<int>(0, int(Operation::ReadSectors)));
    const int block = input.ConsumeIntegralInRange<int>(0, BlockCount - 1);
    const int sector = input.ConsumeIntegralInRange<int>(0, SectorCount - 1);
    const int count = input.ConsumeIntegralInRange<int>(0, 11);
    const std::string keyText = input.ConsumeRandomLengthString(24);
    const std::string dataText = input.ConsumeRandomLengthString(48);
    const std::string text = input.ConsumeRemainingBytesAsString();
    const QByteArray keyField(keyText.data(), qsizetype(keyText.size()));
    const QByteArray dataField(dataText.data(), qsizetype(dataText.size()));
    reply.text = QByteArray(text.data(), qsizetype(text.size()));

    const Fields fields = checkFields(keyField, dataField, block);
    checkJudges(reply, fields.data);
    // The text between the first byte and the checksum, framed as the reader frames it.
    const QByteArray lineBytes = reply.exchanged
        ? ReplyFrame(reply.text.size() > 4 ? reply.text.mid(1, reply.text.size() - 4) : QByteArray())
        : reply.text;
    runOperation(operation, fields, keyField, dataField, block, sector, count, lineBytes);
    return 0;
}
