#pragma once

#include "card/FixedBytes.h"
#include "cli/CommonOptions.h"
#include "link/ReaderLink.h"
#include "result/Result.h"

namespace kavrel::cli {

class Output;

// The device a --port word names: a URL or a path as it is; a bare name
// ("ttyUSB0", "r1") is the file of that name in the current folder when there
// is one, else /dev/NAME. Messages then name the path that was tried.
QString CommandLineDevicePath(const QString &name);

// Opens the reader's port on the link: --port PATH, --com N, or else the port
// of the last successful link (the ScanCommNo setting; COM 1, with a warning,
// when it names no COM port), with SIGINT and SIGTERM ending any wait on it;
// then brings the line in step (station::OpenReader). Once the reader answered, the
// port is remembered in ScanCommNo as the window remembers it: --com N, or
// the COM port whose device PATH is; a PATH that is no COM port's device
// leaves the setting alone. A Port failure names the device and why it did
// not open.
result::Check OpenReader(const CommonOptions &options, Output &out, link::ReaderLink &link);

// The key A of a single operation: --key, else the DefaultKey setting.
// Refused when it is not 12 hexadecimal digits.
result::Result<card::Key> ChosenKey(const CommonOptions &options);

} // namespace kavrel::cli
