#pragma once

#include "CommonOptions.h"

#include <QByteArray>

#include <optional>

class Output;

// Opens the reader's port: --port PATH, --com N, or else the port of the last
// successful link (the ScanCommNo setting). ExitDone, or ExitPort after saying
// which device failed and why.
int OpenReader(const CommonOptions &options, Output &out);

// The key A of a single operation: --key, else the DefaultKey setting, in
// upper case. None, after saying why, when it is not 12 hexadecimal digits.
std::optional<QByteArray> ChosenKey(const CommonOptions &options, Output &out);

// ChosenKey, then OpenReader: the key of a single operation on the reader.
// ExitDone with key set, or the exit status after saying why.
int OpenReaderWithKey(const CommonOptions &options, Output &out, QByteArray &key);
