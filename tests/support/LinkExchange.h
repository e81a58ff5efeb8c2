#pragma once

#include "link/ReaderLink.h"
#include "reader/ReaderSession.h"
#include "tests/support/KavrelNamespaces.h"

#include <QByteArray>

// One exchange of a raw body on the link, as the judges take it: for talking
// to the emulator with bodies a session would never send.
inline Reply ExchangeOnLink(ReaderLink &link, const QByteArray &body, bool longCommand = false)
{
    return ReplyOf(longCommand ? link.sendLong(body) : link.send(body));
}
