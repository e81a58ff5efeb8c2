#pragma once

#include "Exchange.h"
#include "Reply.h"

#include <QByteArray>

// One exchange on the open port, as the judges take it.
inline Reply ExchangeOnLink(const QByteArray &body, bool longCommand = false)
{
    const bool ok = longCommand ? SendLongCommand(body) : SendCommand(body);
    return {ok, RxCount, ReplyText};
}
