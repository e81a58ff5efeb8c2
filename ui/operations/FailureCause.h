#pragma once

#include "link/Frame.h"
#include "protocol/MaskedKeys.h"
#include "reader/ReaderSession.h"

#include <QString>

namespace kavrel::operations {

// Why an answer did not do, in the session's words, with the reply's frame
// beside a refused reply, keys masked.
template<typename T>
QString FailureCause(const reader::ReaderAnswer<T> &answer)
{
    if (answer.ok() || answer.failedWith(result::FailureKind::Exchange))
        return answer.message();
    return answer.message() + QStringLiteral(" Reply: ")
        + link::FrameBytesText(protocol::MaskedKeys(answer.reply.text));
}

} // namespace kavrel::operations
