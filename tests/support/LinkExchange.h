#pragma once

#include "link/ReaderLink.h"
#include "reader/ReaderSession.h"

#include <QByteArray>

// One exchange of a raw body on the link, as the judges take it: for talking
// to the emulator with bodies a session would never send.
inline kavrel::protocol::Reply ExchangeOnLink(kavrel::link::ReaderLink &link, const QByteArray &body,
                                              bool longCommand = false)
{
    return kavrel::reader::ReplyOf(longCommand ? link.sendLong(body) : link.send(body));
}
