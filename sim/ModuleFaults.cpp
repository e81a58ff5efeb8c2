#include "sim/ModuleFaults.h"

#include <chrono>

namespace kavrel::sim {

quint32 ClockSeed()
{
    return static_cast<quint32>(std::chrono::system_clock::now().time_since_epoch().count());
}

FaultyModule::FaultyModule(const ModuleFaults &faults)
    : faults_(faults)
    , misses_(faults.seed.value_or(ClockSeed()))
{}

ModuleHandled FaultyModule::handle(const QByteArray &body, const ReaderIdentity &identity, Card *card)
{
    if (!IsCardCommand(body))
        return {HandleCommand(body, identity, card), {}};
    // Drawn for every card command, card or none, so a seed gives the same
    // misses whatever the field holds.
    if (faults_.flakyFieldPercent > 0 && misses_.bounded(100) < faults_.flakyFieldPercent) {
        const Handled handled = HandleCommand(body, identity, nullptr);
        const bool missed = card && handled.reply.status == ReaderStatus::NoCard;
        return {handled, missed ? QStringLiteral("the field missed the card") : QString()};
    }
    const std::optional<int> block = BlockWrittenBy(body);
    if (!card || !block || !faults_.droppedWriteBlocks.contains(*block))
        return {HandleCommand(body, identity, card), {}};
    Card copy = *card;
    Handled handled = HandleCommand(body, identity, &copy);
    if (handled.reply.status != ReaderStatus::Ok)
        return {handled, {}};
    // The card keeps its trailer too, so no sector was locked.
    handled.warning.clear();
    return {handled, QStringLiteral("write dropped: block %1 keeps its bytes").arg(*block)};
}

int FaultyModule::cardTimeMs(const ReaderReply &reply) const
{
    const bool cardCommand = IsCardCommand(QByteArray(1, reply.letter));
    return cardCommand && reply.status != ReaderStatus::Malformed ? faults_.cardTimeMs : 0;
}

} // namespace kavrel::sim
