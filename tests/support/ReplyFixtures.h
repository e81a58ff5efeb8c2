#pragma once

#include "link/Frame.h"
#include "protocol/Reply.h"
#include "reader/ReaderSession.h"
#include "result/Result.h"

#include <QByteArray>

#include <optional>

// Replies as an exchange leaves them, for judging without a line.

// A well-formed frame around body.
inline kavrel::protocol::Reply replyWith(const QByteArray &body)
{
    const QByteArray frame = kavrel::link::ReplyFrame(body);
    return {true, int(frame.size()), frame};
}

// The same text, but the exchange did not succeed: nothing of it may be used.
inline kavrel::protocol::Reply failedExchange(const QByteArray &body = {})
{
    kavrel::protocol::Reply reply = replyWith(body);
    reply.exchanged = false;
    return reply;
}

// 32 characters that say which block they are: "B00CCC..." for block 0.
inline QByteArray block(int n)
{
    return "B" + QByteArray::number(n).rightJustified(2, '0') + QByteArray(29, 'C');
}

inline QByteArray blocks(int count)
{
    QByteArray all;
    for (int i = 0; i < count; ++i)
        all += block(i);
    return all;
}

// How a judge decided: the kind of its refusal, or none for an accepted reply.
using Verdict = std::optional<kavrel::result::FailureKind>;
template<typename T>
Verdict VerdictOf(const kavrel::result::Result<T> &judged)
{
    return judged.ok() ? Verdict() : Verdict(judged.kind());
}

// What the session answers for a reply once its judge took it.
template<typename T>
kavrel::reader::ReaderAnswer<T> AnswerFor(const kavrel::protocol::Reply &reply, kavrel::result::Result<T> judged)
{
    return {{std::move(judged)}, reply, false, {}, {}};
}
