#include "station/UnitPresence.h"

#include "protocol/Commands.h"
#include "reader/ExchangeCause.h"
#include "reader/ReaderSession.h"
#include "result/PrintableText.h"

using kavrel::link::ByteBudget;
using kavrel::link::ExchangeEnd;
using kavrel::link::LinkReply;
using kavrel::link::ReaderLink;
using kavrel::protocol::JudgeSerialNumber;
using kavrel::protocol::LongestReply;
using kavrel::protocol::SerialNumberBody;
using kavrel::reader::ExchangeCause;
using kavrel::reader::ReplyOf;
using kavrel::result::PrintableBytes;

namespace kavrel::station {

UnitPresence AskForUnit(ReaderLink &link)
{
    const QByteArray body = SerialNumberBody();
    const LinkReply reply
        = link.exchange(body, UnitPollSilenceMs, ByteBudget(LongestReply(body.at(0))), UnitPollDeadlineMs);
    switch (reply.detail.end) {
    case ExchangeEnd::Cancelled:
    case ExchangeEnd::OutOfTime:
        return {UnitPresence::State::Cancelled, {}, {}};
    case ExchangeEnd::PortFailed:
    case ExchangeEnd::NotSent:
        return {UnitPresence::State::PortGone,
                {},
                QStringLiteral("%1: %2").arg(link.devicePath(), ExchangeCause(reply.detail, QStringLiteral("S")))};
    default:
        break;
    }
    const auto serial = JudgeSerialNumber(ReplyOf(reply));
    if (!reply.complete || !serial.ok())
        return {};
    // As the link step names the unit, so that a label compares with what the reports say.
    return {UnitPresence::State::Answered, PrintableBytes(serial.value()), {}};
}

} // namespace kavrel::station
