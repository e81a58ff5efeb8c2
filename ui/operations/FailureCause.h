#pragma once

#include "link/LinkDiagnostics.h"
#include "protocol/MaskedKeys.h"
#include "reader/ReaderSession.h"
#include "ui/operations/Namespace.h"

#include <QString>

namespace kavrel::operations {

// Why an answer did not do, in the session's words, with the reply's frame
// beside a refused reply, keys masked.
template <typename T>
QString FailureCause(const ReaderAnswer<T> &answer)
{
    if (answer.ok() || answer.failedWith(FailureKind::Exchange))
        return answer.message();
    return answer.message() + QStringLiteral(" Reply: ") + FrameBytesText(MaskedKeys(answer.reply.text));
}

} // namespace kavrel::operations
