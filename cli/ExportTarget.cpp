#include "cli/ExportTarget.h"

#include "cli/Output.h"
#include "files/RegularFile.h"

using kavrel::files::CheckWritableTarget;
using kavrel::records::ExportFormat;
using kavrel::records::ExportFormatOf;
using kavrel::result::Check;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::cli {

void AddExportAsOption(CLI::App *sub, std::string &as)
{
    sub->add_option("--as", as, "the format where the extension does not say it: csv or jsonl")
        ->check(CLI::IsMember({"csv", "jsonl"}));
}

Result<ExportFormat> PrepareExportTarget(const QString &path, const std::string &as, const QString &written,
                                         const QString &what, Output &out)
{
    const bool toStandardOutput = IsStandardStream(path);
    std::optional<ExportFormat> format = ExportFormatOf(path);
    if (!as.empty())
        format = as == "csv" ? ExportFormat::Csv : ExportFormat::JsonLines;
    if (!format && toStandardOutput)
        format = ExportFormat::JsonLines;
    if (!format)
        return Refused(
            QStringLiteral("%1: %2 to .csv or .jsonl; name the file with one of these extensions or give --as")
                .arg(path, written));
    if (const Check claimed = ClaimStandardOutput(path, what, out); !claimed.ok())
        return claimed.failure();
    if (!toStandardOutput)
        if (const Check target = CheckWritableTarget(path); !target.ok())
            return target.failure();
    return *format;
}

} // namespace kavrel::cli
