// The emulator's command handler on a card that commands change as they go:
// a refused command leaves the card as it was, and an accepted write changes
// its one block and nothing else.
#include "card/CardGeometry.h"
#include "fuzz/FuzzCheck.h"
#include "sim/CommandHandler.h"
#include "sim/ReaderReply.h"

#include <QList>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

namespace ReaderStatus = kavrel::sim::ReaderStatus;
using kavrel::card::BlockCount;
using kavrel::card::BlockSize;
using kavrel::card::ImageSize;
using kavrel::sim::Card;
using kavrel::sim::Handled;
using kavrel::sim::ReaderIdentity;

namespace {

// The blocks whose bytes differ.
QList<int> changedBlocks(const QByteArray &before, const QByteArray &after)
{
    QList<int> changed;
    for (int block = 0; block < BlockCount; ++block) {
        const qsizetype at = qsizetype(block) * BlockSize;
        if (before.mid(at, BlockSize) != after.mid(at, BlockSize))
            changed.append(block);
    }
    return changed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const ReaderIdentity identity{"M1000001", "KAVREL-M1 SIM1.0"};
    Card card(QByteArray::fromHex("1A2B3C4D"));
    for (int i = 0; i < 8 && input.remaining_bytes() > 0; ++i) {
        const bool present = input.ConsumeBool();
        const std::string text = input.ConsumeRandomLengthString(300);
        const QByteArray body(text.data(), qsizetype(text.size()));
        const QByteArray before = card.image();
        const Handled handled = HandleCommand(body, identity, present ? &card : nullptr);
        const QByteArray after = card.image();

        FUZZ_CHECK(after.size() == ImageSize);
        FUZZ_CHECK(handled.reply.letter >= 0x20 && handled.reply.letter <= 0x7E);
        const QByteArray replyBody = handled.reply.body();
        FUZZ_CHECK(!replyBody.contains('\x01') && !replyBody.contains('\x02') && !replyBody.contains('\x0D'));
        const bool ok = handled.reply.status.isEmpty() || handled.reply.status == ReaderStatus::Ok;
        if (!ok)
            FUZZ_CHECK(handled.reply.data.isEmpty());
        if (!ok || !present) {
            FUZZ_CHECK(after == before);
            continue;
        }
        const QList<int> changed = changedBlocks(before, after);
        if (!changed.isEmpty()) {
            // "I60", the key, then the block address in two hexadecimal digits.
            bool isHex = false;
            const int addressed = body.mid(15, 2).toInt(&isHex, 16);
            FUZZ_CHECK(body.startsWith("I60") && isHex);
            FUZZ_CHECK(changed == QList<int>{addressed});
        }
        if (changed.isEmpty())
            FUZZ_CHECK(handled.warning.isEmpty());
    }
    return 0;
}
