#pragma once

#include "cli/CommonOptions.h"
#include "cli/Namespace.h"
#include "link/ReaderLink.h"

#include <QByteArray>

#include <optional>

namespace kavrel::cli {

class Output;

// The device a --port word names: a URL or a path as it is; a bare name
// ("ttyUSB0", "r1") is the file of that name in the current folder when there
// is one, else /dev/NAME. Messages then name the path that was tried.
QString CommandLineDevicePath(const QString &name);

// Opens the reader's port on the link: --port PATH, --com N, or else the port of the last
// successful link (the ScanCommNo setting), and brings the line in step
// (BringInStep). ExitDone; ExitPort after saying which device failed and why;
// ExitRefused when the reader does not answer.
int OpenReader(const CommonOptions &options, Output &out, ReaderLink &link);

// Sends S and drops every reply until S's own, so that no late reply to an
// earlier run is taken for this run's first. ExitDone, or ExitRefused after
// saying the reader does not answer.
int BringInStep(ReaderLink &link, Output &out);

// The key A of a single operation: --key, else the DefaultKey setting, in
// upper case. None, after saying why, when it is not 12 hexadecimal digits.
std::optional<QByteArray> ChosenKey(const CommonOptions &options, Output &out);

// ChosenKey, then OpenReader: the key of a single operation on the reader.
// ExitDone with key set, or the exit status after saying why.
int OpenReaderWithKey(const CommonOptions &options, Output &out, ReaderLink &link, QByteArray &key);

} // namespace kavrel::cli
