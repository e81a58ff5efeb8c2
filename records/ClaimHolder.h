#pragma once

#include <QString>

namespace kavrel::records {

// Who holds a claim, down to the process: "MACHINE/PID", MACHINE being the
// machine's unique ID (else its host name). A claim held by a process of this
// machine that no longer runs was left by a crash and is taken over at once.
QString ThisClaimHolder();
bool ClaimHolderIsGone(const QString &holder);

} // namespace kavrel::records
