#pragma once

#include "result/Result.h"

#include <QString>

namespace kavrel::sim {

// The symbolic link that --link makes to the emulator's device.

// Makes path a link to device. A link that an emulator killed outright left
// behind (to a pseudo-terminal, /dev/pts/N, that is gone) is replaced, in one
// step; a link that already points at device is kept. Anything else at path is
// left as it is and refused with what it is.
result::Check MakeDeviceLink(const QString &path, const QString &device);

// Removes the link only while it still points at device, so a link that
// someone else has put there since is left alone.
void RemoveDeviceLink(const QString &path, const QString &device);

} // namespace kavrel::sim
