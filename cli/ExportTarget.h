#pragma once

#include "records/ExportFile.h"
#include "result/Result.h"

#include <CLI/CLI.hpp>

#include <QString>

#include <string>

namespace kavrel::cli {

class Output;

// Where a listing of the store goes (records export, a manifest, the hot
// list): a .csv or .jsonl file, or - for standard output.

// The option --as, for a path whose extension does not say the format.
void AddExportAsOption(CLI::App *sub, std::string &as);

// The format: --as, else the path's extension, else JSON Lines on standard
// output; standard output taken for the listing alone, or the file's folder
// checked to take it, before the store is read. Refused, naming the path:
// "PATH: WRITTEN to .csv or .jsonl; ...". written says what goes there
// ("records are exported"), what names it for standard output ("the records").
result::Result<records::ExportFormat> PrepareExportTarget(const QString &path, const std::string &as,
                                                          const QString &written, const QString &what, Output &out);

} // namespace kavrel::cli
