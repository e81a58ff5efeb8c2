#pragma once

#include "card/FixedBytes.h"
#include "cli/CommonOptions.h"
#include "link/ReaderLink.h"
#include "result/Result.h"

#include <QString>

#include <optional>

namespace kavrel::cli {

class Output;

// The device a --port word names: a URL or a path as it is; a bare name
// ("ttyUSB0", "r1") is the file of that name in the current folder when there
// is one, else /dev/NAME. Messages then name the path that was tried.
QString CommandLineDevicePath(const QString &name);

// The device a command opens, and the COM port that a link on it makes the
// port of the last successful link; none leaves the setting as it is.
struct ReaderPortChoice {
    QString devicePath;
    std::optional<int> remembered;
};

// --port PATH, --com N, or else the port of the last successful link (the
// ScanCommNo setting; COM 1, with a warning, when it names no COM port).
// A PATH is remembered as the COM port whose device it is.
ReaderPortChoice ChosenReaderPort(const CommonOptions &options, Output &out);

// Once the reader answered on the chosen port, the port is remembered in
// ScanCommNo as the window remembers it: --com N, or the COM port whose
// device PATH is; a PATH that is no COM port's device leaves the setting
// alone.
void RememberReaderPort(const ReaderPortChoice &port);

// Opens the chosen port (ChosenReaderPort) on the link, with SIGINT and
// SIGTERM ending any wait on it, then brings the line in step
// (station::OpenReader) and remembers the port (RememberReaderPort). A Port
// failure names the device and why it did not open.
result::Check OpenReader(const CommonOptions &options, Output &out, link::ReaderLink &link);

// The key A of a single operation: --key, else the DefaultKey setting.
// Refused when it is not 12 hexadecimal digits.
result::Result<card::Key> ChosenKey(const CommonOptions &options);

} // namespace kavrel::cli
