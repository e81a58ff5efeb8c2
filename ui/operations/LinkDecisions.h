#pragma once

#include "protocol/Reply.h"
#include "ui/operations/Namespace.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kavrel::operations {

// Link device: the port line comes as soon as the port is open; the reply to
// S decides the link; the reply to V only adds a line when it came.

QString LinkPortLine(int portNo);
// The two lines of an accepted serial number; nothing when the link failed.
std::optional<QStringList> SerialNumberLines(int portNo, const Reply &reply);
std::optional<QString> VersionLine(const Reply &reply);

} // namespace kavrel::operations
