// The reply judges and the operations' decisions on any reply: nothing is
// accepted from a failed exchange, a reply to another command or a reply of
// the wrong length, fields come from inside the reply, and a refused write
// field is never sent.
#include "fuzz/FuzzCheck.h"
#include "protocol/Commands.h"
#include "tests/support/KavrelNamespaces.h"
#include "ui/operations/CardDecisions.h"
#include "ui/operations/LinkDecisions.h"
#include "ui/operations/SectorDecisions.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

namespace {

// Status "00" at positions 3-4.
bool statusOk(const Reply &reply)
{
    return reply.text.mid(2, 2) == "00";
}

template <typename Fields>
void checkCommon(const Judged<Fields> &judged, const Reply &reply)
{
    if (!reply.exchanged)
        FUZZ_CHECK(judged.refusal == Refusal::Exchange);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Reply reply;
    reply.exchanged = input.ConsumeBool();
    reply.rxCount = input.ConsumeIntegralInRange<int>(-2, 1023);
    const int sector = input.ConsumeIntegralInRange<int>(-1, 41);
    const std::string echo = input.ConsumeRandomLengthString(40);
    const QByteArray expected(echo.data(), qsizetype(echo.size()));
    const std::string text = input.ConsumeRemainingBytesAsString();
    reply.text = QByteArray(text.data(), qsizetype(text.size()));

    const auto serial = JudgeSerialNumber(reply);
    checkCommon(serial, reply);
    if (serial.accepted())
        FUZZ_CHECK(reply.rxCount == SerialReplyLength && reply.text.mid(1, 1) == "S" && reply.text.mid(2, 8) == serial.fields);

    const auto cardId = JudgeCardId(reply);
    checkCommon(cardId, reply);
    if (cardId.accepted())
        FUZZ_CHECK(reply.rxCount == CardIdReplyLength && statusOk(reply) && reply.text.mid(1, 1) == "G"
                   && reply.text.mid(4, 8) == cardId.fields);

    const auto block = JudgeReadBlock(reply);
    checkCommon(block, reply);
    if (block.accepted())
        FUZZ_CHECK(reply.rxCount == BlockReplyLength && statusOk(reply) && reply.text.mid(1, 1) == "H"
                   && reply.text.mid(4, 32) == block.fields);

    const auto written = JudgeWriteBlock(reply, expected);
    checkCommon(written, reply);
    if (written.accepted())
        FUZZ_CHECK(reply.rxCount == BlockReplyLength && statusOk(reply) && reply.text.mid(4, 32) == expected);

    const auto sectorRead = JudgeReadSector(reply);
    checkCommon(sectorRead, reply);
    if (sectorRead.accepted()) {
        FUZZ_CHECK(reply.rxCount == ThreeBlockSectorReplyLength || reply.rxCount == FifteenBlockSectorReplyLength);
        FUZZ_CHECK(sectorRead.fields.size() == (reply.rxCount == ThreeBlockSectorReplyLength ? 3 : 15));
    }

    const auto run = JudgeReadSectorRun(reply);
    checkCommon(run, reply);
    if (run.accepted()) {
        FUZZ_CHECK(statusOk(reply) && run.fields.size() <= 10);
        FUZZ_CHECK(reply.rxCount == 7 + SectorRunReplyUnit * int(run.fields.size()));
        for (const auto &blocks : run.fields)
            FUZZ_CHECK(blocks.size() == 3);
    }

    // The decisions agree with the judges they stand on.
    FUZZ_CHECK(ReadBlockOutcome(reply).success == block.accepted());
    FUZZ_CHECK(WriteBlockOutcome(reply, expected).success == written.accepted());
    FUZZ_CHECK(ReadSectorOutcome(reply, sector).success == sectorRead.accepted());
    FUZZ_CHECK(SectorRunOutcome(reply, sector).success == run.accepted());
    FUZZ_CHECK(SerialNumberLines(3, reply).has_value() == serial.accepted());
    const OperationResult id = CardIdOutcome(reply);
    if (!reply.exchanged)
        FUZZ_CHECK(!id.success);
    for (const OperationResult &result : {ReadBlockOutcome(reply), CardIdOutcome(reply)})
        FUZZ_CHECK(result.success || result.dataText.isEmpty());

    // A write field that is refused is refused whatever the reply.
    const auto refusal = WriteBlockRefusal(expected.left(12), expected, sector % 2 == 0);
    const bool hexData = expected.size() == 32 && QByteArray::fromHex(expected).toHex().toUpper() == expected.toUpper();
    if (!hexData)
        FUZZ_CHECK(refusal.has_value());
    return 0;
}
