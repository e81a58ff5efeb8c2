#pragma once

#include "reader/ReaderSession.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kavrel::operations {

// Link device: the port line comes as soon as the port is open; the answer to
// S decides the link; the answer to V only adds a line when it came.

QString LinkPortLine(int portNo);
// The two lines of an accepted serial number; nothing when the link failed.
std::optional<QStringList> SerialNumberLines(int portNo, const reader::ReaderAnswer<QByteArray> &serial);
std::optional<QString> VersionLine(const reader::ReaderAnswer<QByteArray> &version);

} // namespace kavrel::operations
