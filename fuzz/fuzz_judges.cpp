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
void checkCommon(const Result<Fields> &judged, const Reply &reply)
{
    if (!reply.exchanged)
        FUZZ_CHECK(judged.failedWith(FailureKind::Exchange));
    // Every refusal says why.
    FUZZ_CHECK(judged.ok() || !judged.message().isEmpty());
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
    if (serial.ok())
        FUZZ_CHECK(reply.rxCount == SerialReplyLength && reply.text.mid(1, 1) == "S" && reply.text.mid(2, 8) == serial.value());

    const auto cardId = JudgeCardId(reply);
    checkCommon(cardId, reply);
    if (cardId.ok())
        FUZZ_CHECK(reply.rxCount == CardIdReplyLength && statusOk(reply) && reply.text.mid(1, 1) == "G"
                   && reply.text.mid(4, 8) == cardId.value());

    const auto block = JudgeReadBlock(reply);
    checkCommon(block, reply);
    if (block.ok())
        FUZZ_CHECK(reply.rxCount == BlockReplyLength && statusOk(reply) && reply.text.mid(1, 1) == "H"
                   && reply.text.mid(4, 32) == block.value());

    const auto written = JudgeWriteBlock(reply, expected);
    checkCommon(written, reply);
    if (written.ok())
        FUZZ_CHECK(reply.rxCount == BlockReplyLength && statusOk(reply) && reply.text.mid(4, 32) == expected);

    const auto sectorRead = JudgeReadSector(reply);
    checkCommon(sectorRead, reply);
    if (sectorRead.ok()) {
        FUZZ_CHECK(reply.rxCount == ThreeBlockSectorReplyLength || reply.rxCount == FifteenBlockSectorReplyLength);
        FUZZ_CHECK(sectorRead.value().size() == (reply.rxCount == ThreeBlockSectorReplyLength ? 3 : 15));
    }

    const auto run = JudgeReadSectorRun(reply);
    checkCommon(run, reply);
    if (run.ok()) {
        FUZZ_CHECK(statusOk(reply) && run.value().size() <= 10);
        FUZZ_CHECK(reply.rxCount == 7 + SectorRunReplyUnit * int(run.value().size()));
        for (const auto &blocks : run.value())
            FUZZ_CHECK(blocks.size() == 3);
    }

    // The decisions agree with the judges they stand on.
    FUZZ_CHECK(ReadBlockOutcome(reply).success == block.ok());
    FUZZ_CHECK(WriteBlockOutcome(reply, expected).success == written.ok());
    FUZZ_CHECK(ReadSectorOutcome(reply, sector).success == sectorRead.ok());
    FUZZ_CHECK(SectorRunOutcome(reply, sector).success == run.ok());
    FUZZ_CHECK(SerialNumberLines(3, reply).has_value() == serial.ok());
    const OperationResult id = CardIdOutcome(reply);
    if (!reply.exchanged)
        FUZZ_CHECK(!id.success);
    for (const OperationResult &result : {ReadBlockOutcome(reply), CardIdOutcome(reply)})
        FUZZ_CHECK(result.success || result.dataText.isEmpty());

    // A write field that is refused is refused whatever the reply.
    const Check fields = CheckWriteBlockFields(expected.left(12), expected, sector % 2 == 0);
    const bool hexData = expected.size() == 32 && QByteArray::fromHex(expected).toHex().toUpper() == expected.toUpper();
    if (!hexData)
        FUZZ_CHECK(!fields.ok());
    return 0;
}
